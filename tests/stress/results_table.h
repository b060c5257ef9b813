// The reliability figures of one architecture, printed as a table and kept
// in a Markdown file with one row per architecture and form.
#pragma once

#include <cstdint>
#include <string>

namespace quarn::stress {

struct ResultsRow {
    std::string architecture;  // "i686", "x86_64"
    std::string form;          // "short", "long"
    uint64_t operations = 0;
    std::string threadsAndProcesses;
    uint64_t faultsInjected = 0;
    uint64_t hostileInputs = 0;
    uint64_t wrongAnswers = 0;
    uint64_t crashes = 0;
    uint64_t hangs = 0;
    uint64_t leakedHandles = 0;
    uint64_t leftoverFiles = 0;
    std::string notes;  // seed, memory, what is not a pass/fail figure
};

// The architecture this program was built for.
std::string ThisArchitecture();

// The table's header and separator, and one row, as Markdown.
std::string TableHeader();
std::string TableRow(const ResultsRow& row);

// Rewrites `path` (UTF-8) with `row` in place of the row of the same
// architecture and form; rows of others are kept.
bool StoreRow(const std::wstring& path, const ResultsRow& row);

}  // namespace quarn::stress
