/*
 * Reduces repeated timings to a median, a 90th percentile and the extremes, formats the first two
 * as text, and reads two clocks: wall time from the performance counter and the calling thread's
 * own processor time. Summarise sorts its own copy of the values, so the caller's order is
 * untouched.
 */
#include "bench/statistics.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace quarn::bench {

Summary Summarise(std::vector<double> values) {
    Summary summary;
    // With no values, every field stays 0.
    if (values.empty()) return summary;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // An even count averages the two middle values: {1, 2, 3, 4} gives 2.5.
    summary.median = values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    // The nearest rank: the smallest value at or above 90 per cent of them.
    const size_t rank = (values.size() * 9 + 9) / 10;  // ceil(0.9 n)
    // For n = 10 the rank is 9, so values[8]; for n = 1 it is values[0].
    summary.p90 = values[rank - 1];
    summary.low = values.front();
    summary.high = values.back();
    return summary;
}

std::string FormatNumber(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string FormatSummary(const Summary& summary, int decimals) {
    return FormatNumber(summary.median, decimals) + " / " + FormatNumber(summary.p90, decimals);
}

double NowMilliseconds() {
    // The frequency is read once, on the first call.
    static const double ticksPerMillisecond = [] {
        LARGE_INTEGER frequency;
        ::QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / ticksPerMillisecond;
}

double ThreadCpuMilliseconds() {
    FILETIME created, exited, kernel, user;
    if (!::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    auto units = [](FILETIME time) {
        return static_cast<double>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    };
    // FILETIME counts 100 ns units, 10000 to a millisecond; a failed query gives 0.
    return (units(kernel) + units(user)) / 10000.0;
}

}  // namespace quarn::bench
