// The host's private memory around the plug-in's listings, measured in a
// process of its own so that nothing else the benchmark did counts.
#pragma once

#include <cstdint>
#include <string>

namespace quarn::bench {

struct MemoryResult {
    bool ok = false;
    std::string error;
    double blockBytes = 0;      // the listing block of the large archive
    double peakExtraBytes = 0;  // above the host's memory before that listing
    double growthBytes = 0;     // over the repeated listings
    long handleGrowth = 0;
};

// Starts this program again with --memory-child: it loads the plug-in copy
// (its settings beside it), lists `archive` once, then `repeatArchive`
// `repeats` times; an empty path or 0 leaves out either part.
MemoryResult MeasureMemoryInChild(const std::wstring& pluginCopy, const std::wstring& archive,
                                  const std::wstring& repeatArchive, int repeats);

// A plug-in copy in `folder` whose tool is the tests' double, with a
// prepared listing of 100 entries for `archive`.
struct RepeatSetup {
    bool ok = false;
    std::wstring pluginCopy;
    std::wstring archive;
};
RepeatSetup PrepareRepeatedListings(const std::wstring& folder, const std::wstring& plugin);

// The child's side: --memory-child COPY ARCHIVE REPEAT_ARCHIVE REPEATS RESULT_FILE
int RunMemoryChild(int argc, wchar_t** argv);

}  // namespace quarn::bench
