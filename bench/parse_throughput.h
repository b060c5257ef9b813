// The listing parser's two passes over prepared captures, through the
// plug-in's own capture reader, with no tool run.
#pragma once

#include <cstdint>
#include <string>

#include "bench/statistics.h"

namespace quarn::bench {

struct ParseResult {
    bool ok = false;
    std::string error;
    Summary count;  // first pass, ms
    Summary fill;   // second pass, name lines kept, ms
    Summary total;  // both, ms
    Summary cpu;    // both, this thread's processor time, ms
};

// Captures of `entries` files (every one admitted) in nested folders, in
// the Windows tool's columns and line ends, parsed `repetitions` times.
ParseResult MeasureParsing(uint32_t entries, int repetitions);

struct MatchResult {
    bool ok = false;
    std::string error;
    Summary time;          // decoding the name lines and comparing the pattern with each, ms
    double cpuEach = 0;    // this thread's processor time per repetition, ms
};

// What one extraction's choice of members costs over the cached name lines
// of `entries` files: all of them decoded, and the pattern of the last
// compared with every one. `unprintable`: names printed with "?".
MatchResult MeasureMatching(uint32_t entries, bool unprintable, int repetitions);

}  // namespace quarn::bench
