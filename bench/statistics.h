// Repeated measurements reduced to what the results table shows.
#pragma once

#include <string>
#include <vector>

namespace quarn::bench {

struct Summary {
    double median = 0;
    double p90 = 0;   // the 90th percentile: nine repetitions in ten took no longer
    double low = 0;   // the fastest repetition
    double high = 0;  // the slowest
};

Summary Summarise(std::vector<double> values);

// "123.4 / 130.2": the median and the 90th percentile, with `decimals`
// after the point.
std::string FormatSummary(const Summary& summary, int decimals = 1);
std::string FormatNumber(double value, int decimals = 1);

// Milliseconds on the performance counter.
double NowMilliseconds();

// The processor time the calling thread has used, in milliseconds: its own
// work, whatever other processes on the machine take meanwhile.
double ThreadCpuMilliseconds();

}  // namespace quarn::bench
