/*
 * Keeps a Markdown table of reliability figures with one row per architecture and form. StoreRow
 * reads the file and keeps each table row except the header, the separator and any row with the
 * new row's key. It then appends the new row and writes back the title, the header and the rows.
 * The store counts as done only if reading the file back gives exactly the written text.
 */
#include "tests/stress/results_table.h"

#include <vector>

#include "tests/support/split.h"
#include "tests/support/temp_folder.h"

namespace quarn::stress {
namespace {

constexpr char kTitle[] =
    "# Reliability figures\n"
    "\n"
    "Written by the stress test (`./run test` runs the short form, `./run stress`\n"
    "the long one). Every failure figure must be 0.\n"
    "\n";

// The architecture and form cells of a table row: its identity.
std::string RowKey(const std::string& line) {
    // Cells 1 and 2 form the key; a line with three cells or fewer gets an empty key.
    const std::vector<std::string> cells = test::Split(line, '|');
    return cells.size() > 3 ? cells[1] + "|" + cells[2] : std::string();
}

}  // namespace

// Chosen by pointer size: 8 bytes means x86_64, any other size i686.
std::string ThisArchitecture() { return sizeof(void*) == 8 ? "x86_64" : "i686"; }

std::string TableHeader() {
    return "| architecture | form | operations | threads x processes | faults injected | hostile inputs tried | "
           "wrong answers | crashes | hangs | leaked handles | leftover files | notes |\n"
           "| --- | --- | ---: | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | --- |\n";
}

std::string TableRow(const ResultsRow& row) {
    const auto n = [](uint64_t value) { return std::to_string(value); };
    return "| " + row.architecture + " | " + row.form + " | " + n(row.operations) + " | " + row.threadsAndProcesses +
           " | " + n(row.faultsInjected) + " | " + n(row.hostileInputs) + " | " + n(row.wrongAnswers) + " | " +
           n(row.crashes) + " | " + n(row.hangs) + " | " + n(row.leakedHandles) + " | " + n(row.leftoverFiles) +
           " | " + row.notes + " |\n";
}

bool StoreRow(const std::wstring& path, const ResultsRow& row) {
    const std::string mine = TableRow(row);
    std::vector<std::string> rows;
    for (const std::string& line : test::Split(test::ReadFileBytes(path), '\n')) {
        // Only lines starting with "| " that are neither the header nor the separator count as
        // rows; the title and blank lines are rebuilt from kTitle.
        if (line.rfind("| ", 0) != 0 || line.rfind("| architecture", 0) == 0 || line.rfind("| ---", 0) == 0) {
            continue;
        }
        // The newline is added back so the key is computed and the line is stored in the same form
        // that TableRow produces.
        if (RowKey(line + "\n") != RowKey(mine)) rows.push_back(line + "\n");
    }
    // Other rows keep their order; a replaced row moves to the end.
    rows.push_back(mine);
    std::string text = kTitle + TableHeader();
    for (const std::string& line : rows) text += line;
    test::WriteFileBytes(path, text);
    return test::ReadFileBytes(path) == text;
}

}  // namespace quarn::stress
