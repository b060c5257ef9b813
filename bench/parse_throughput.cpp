/*
 * Times the listing parser's two passes and the member-matching step on generated captures,
 * without starting any tool. PrepareCaptures writes a name capture and a verbose capture in the
 * tool's columns. MeasureParsing copies them into the plug-in's capture paths for every
 * repetition. It counts entries with CountCapturedEntries, rewinds, then fills a zeroed record
 * block with FillFromCaptures while a ListingSource keeps the name lines and a
 * CompactListingCollector the compact listing. MeasureMatching collects the name lines once, then
 * repeatedly decodes every line and tallies what the last entry's pattern reaches. Both summarise
 * their timings, and a failed check returns only its error.
 */
#include "bench/parse_throughput.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bridge/build_listing.h"
#include "bridge/command_lines.h"
#include "bridge/listing_captures.h"
#include "bridge/member_match.h"
#include "cache/compact_listing.h"
#include "tests/support/temp_folder.h"

namespace quarn::bench {
namespace {

// 64 MiB (67,108,864 bytes), passed as the size limit to every pass. The generated sizes stay
// below 300,020, so every entry is admitted.
constexpr int32_t kSizeLimit = 64 << 20;

// CREATE_ALWAYS replaces any existing file; the write succeeds only when every byte was written.
bool WriteWhole(const std::wstring& path, const std::string& bytes) {
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    DWORD written = 0;
    return file && ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// The two captures as the tool prints them for `entries` files; with
// `unprintable`, every folder name holds characters the code page lacks,
// printed as "?".
bool PrepareCaptures(uint32_t entries, const std::wstring& names, const std::wstring& verbose,
                     bool unprintable = false) {
    std::string nameText, verboseText;
    // About 26 and 80 bytes are reserved per entry, near one generated name line and one verbose
    // line, so the strings seldom reallocate.
    nameText.reserve(static_cast<size_t>(entries) * 26);
    verboseText.reserve(static_cast<size_t>(entries) * 80);
    char name[64];
    char line[160];
    for (uint32_t i = 0; i < entries; ++i) {
        std::snprintf(name, sizeof name, unprintable ? "??%03u/?%u/f%07u.jpg" : "d%03u/e%u/f%07u.jpg",
                      i / 1000 % 1000, i / 100 % 10, i);
        // The size is 20 + i % 300000, so no entry is empty; for i = 123456 it is 123476,
        // right-aligned in eight columns.
        std::snprintf(line, sizeof line, "-rw-r--r--  0 1000   1000   %8u Dec 12  2025 %s\r\n", 20 + i % 300000,
                      name);
        nameText += name;
        nameText += "\r\n";
        verboseText += line;
    }
    return WriteWhole(names, nameText) && WriteWhole(verbose, verboseText);
}

// This thread's processor time, user and kernel: what the passes cost when
// other processes share the processor.
}  // namespace

ParseResult MeasureParsing(uint32_t entries, int repetitions) {
    ParseResult result;
    test::TempFolder folder;
    const std::wstring preparedNames = folder / L"names.prepared";
    const std::wstring preparedVerbose = folder / L"verbose.prepared";
    if (!PrepareCaptures(entries, preparedNames, preparedVerbose)) {
        result.error = "cannot write the prepared captures";
        return result;
    }
    WorkPaths paths = {};
    std::wcscpy(paths.workDirectory, folder.path().c_str());
    std::wcscpy(paths.nameCapture, (folder / L"quarn.txt").c_str());
    std::wcscpy(paths.verboseCapture, (folder / L"quarnv.txt").c_str());
    std::wcscpy(paths.errorCapture, (folder / L"quarne.txt").c_str());

    // Holds one record more than the entries, the extra record that PluginHost::List subtracts
    // from a listing block. For example, 1,000,000 entries take 1,000,001 records.
    const SIZE_T blockBytes = (static_cast<SIZE_T>(entries) + 1) * sizeof(fileInfoW);
    // VirtualAlloc hands out zeroed pages, but the block is still cleared before every repetition
    // because each fill writes into it.
    void* block = ::VirtualAlloc(nullptr, blockBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (block == nullptr) {
        result.error = "no room for a block of " + std::to_string(entries) + " records";
        return result;
    }
    std::vector<double> counts, fills, totals, cpu;
    for (int i = 0; i < repetitions; ++i) {
        // The captures go with each parse, as the plug-in deletes them.
        ::CopyFileW(preparedNames.c_str(), paths.nameCapture, FALSE);
        ::CopyFileW(preparedVerbose.c_str(), paths.verboseCapture, FALSE);
        std::memset(block, 0, blockBytes);  // the plug-in's block comes zeroed
        // Opened afresh each repetition because the captures were just copied again; a failed Open
        // stops the loop with its error.
        ListingCaptures captures(paths);
        if (!captures.Open()) {
            result.error = "cannot open the captures";
            break;
        }
        // Timing starts after Open, so opening the files stays outside the figures.
        const double cpuStart = ThreadCpuMilliseconds();
        const double start = NowMilliseconds();
        const AdmittedEntries admitted = CountCapturedEntries(captures, kSizeLimit);
        const double counted = NowMilliseconds();
        // The second pass has to read the captures from the start again. A count other than
        // `entries` means the generator and the parser disagree.
        if (admitted.count != entries || !captures.Rewind()) {
            result.error = "the first pass counted " + std::to_string(admitted.count);
            break;
        }
        // The first pass's tallies size the name store, so the second pass appends without growing
        // it.
        auto names = std::make_shared<ListingSource>(L"tar.exe", kSizeLimit, ArchiveIdentity{});
        names->Reserve(admitted.nameLines, admitted.count, admitted.nameLineBytes);
        // The cache's compact form is taken down in the same pass, as in a listing.
        CompactListingCollector compact;
        // Fills admitted.count records into the block, while `names` and `compact` collect in the
        // same pass.
        FillFromCaptures(captures, kSizeLimit, FILETIME{}, static_cast<fileInfoW*>(block), admitted.count, names.get(),
                         &compact);
        const double filled = NowMilliseconds();
        // Processor time stops right after the fill, so the checks below are not counted.
        cpu.push_back(ThreadCpuMilliseconds() - cpuStart);
        const CompactListingPointer kept = compact.Take();
        if (kept == nullptr || kept->count() != entries) {
            result.error = "the second pass kept a compact listing of " +
                           std::to_string(kept == nullptr ? 0 : kept->count()) + " entries";
            break;
        }
        if (names->count() != entries) {
            result.error = "the second pass kept " + std::to_string(names->count()) + " name lines";
            break;
        }
        // Only repetitions that passed every check are recorded. A break leaves result.error set,
        // and the function returns before summarising.
        counts.push_back(counted - start);
        fills.push_back(filled - counted);
        totals.push_back(filled - start);
    }
    ::VirtualFree(block, 0, MEM_RELEASE);
    if (!result.error.empty()) return result;
    result.ok = true;
    result.count = Summarise(counts);
    result.fill = Summarise(fills);
    result.total = Summarise(totals);
    result.cpu = Summarise(cpu);
    return result;
}

MatchResult MeasureMatching(uint32_t entries, bool unprintable, int repetitions) {
    MatchResult result;
    test::TempFolder folder;
    WorkPaths paths = {};
    std::wcscpy(paths.workDirectory, folder.path().c_str());
    std::wcscpy(paths.nameCapture, (folder / L"quarn.txt").c_str());
    std::wcscpy(paths.verboseCapture, (folder / L"quarnv.txt").c_str());
    std::wcscpy(paths.errorCapture, (folder / L"quarne.txt").c_str());
    // Here the captures are written straight into the capture paths, since they are read only
    // once.
    if (!PrepareCaptures(entries, paths.nameCapture, paths.verboseCapture, unprintable)) {
        result.error = "cannot write the prepared captures";
        return result;
    }
    ListingSource names(L"tar.exe", kSizeLimit, ArchiveIdentity{});
    {
        // The scope closes the captures before the timed loop starts.
        ListingCaptures captures(paths);
        if (!captures.Open()) {
            result.error = "cannot open the captures";
            return result;
        }
        // Only the name lines are collected, since matching needs no record block.
        CollectNameLines(captures, kSizeLimit, names);
    }
    if (names.count() != entries) {
        result.error = "kept " + std::to_string(names.count()) + " name lines";
        return result;
    }
    std::vector<double> times;
    // Processor time spans all repetitions, checks included, and is divided by their count below.
    const double cpuStart = ThreadCpuMilliseconds();
    for (int i = 0; i < repetitions; ++i) {
        // As an extraction does it, for the last entry.
        const double start = NowMilliseconds();
        // LineOf maps an entry number to its name line. Here entries − 1 is the last file (entry
        // 49,999 of 50,000), so `entries` must be at least 1.
        const uint32_t target = names.LineOf(entries - 1);
        std::wstring nameLine;
        names.DecodeNameLine(target, nameLine);
        const std::wstring pattern = MemberPatternFromNameLine(nameLine);
        // The tally starts from the target line and its size, then sees every line below, the
        // target included.
        PatternReach tally(pattern, target, names.SizeAt(target));
        std::wstring printed;
        for (uint32_t line = 0; line < names.lineCount(); ++line) {
            names.DecodeNameLine(line, printed);
            tally.Add(line, printed, names.SizeAt(line));
        }
        times.push_back(NowMilliseconds() - start);
        // Every repetition must end in FirstMatch; a pattern that also reaches another member
        // fails the run.
        if (tally.Result() != MemberReach::FirstMatch) {
            result.error = "the last entry's pattern reaches another member";
            return result;
        }
    }
    result.ok = true;
    result.time = Summarise(times);
    // The processor time of all repetitions, each's share: the wall-clock
    // figures grow with whatever else the processors run meanwhile.
    result.cpuEach = (ThreadCpuMilliseconds() - cpuStart) / repetitions;
    return result;
}

}  // namespace quarn::bench
