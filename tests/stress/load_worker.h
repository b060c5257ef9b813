// One host process of the load test: a copy of the built plug-in with the
// real tool, driven by eight threads at once with a seeded random mix of
// listing, record, retrieval and support calls, each answer checked against
// the load set's truth.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quarn::stress {

constexpr int kThreadsPerProcess = 8;
constexpr int kProcesses = 2;

struct WorkerFigures {
    uint64_t operations = 0;
    uint64_t wrongAnswers = 0;
    // Operations still running past the limit; the worker ends itself at the
    // first, since a thread stuck in the plug-in cannot be got back.
    uint64_t hangs = 0;
    // Handle count and private bytes after the first half of the run and at
    // its end: growth in the second half is a leak, whatever the first
    // operations set up once.
    uint64_t handlesAtHalf = 0;
    uint64_t handlesAtEnd = 0;
    uint64_t privateBytesAtHalf = 0;
    uint64_t privateBytesAtEnd = 0;
    // The types of the handles the second half added, when it added any.
    std::string handleTypesGrown;
    std::vector<std::string> failures;  // the first few wrong answers, described
};

struct WorkerSettings {
    uint64_t seed = 0;
    uint64_t operations = 0;
    // The folder of the tool the plug-in is to run.
    std::wstring toolFolder;
    // How long one operation may take before it counts as a hang.
    DWORD hangLimitMilliseconds = 60000;
};

// Runs `operations` operations (split over the threads) seeded with `seed`;
// false (with `failures` saying why) when the plug-in or the set cannot be
// set up. At the first operation past the hang limit, `reportHang` gets the
// figures so far, that hang counted and described among the failures; it
// does not return (the worker ends there).
bool RunWorker(const WorkerSettings& settings, WorkerFigures& figures,
               const std::function<void(const WorkerFigures&)>& reportHang);

// The figures as the worker hands them to the supervising process, and back.
std::string FormatFigures(const WorkerFigures& figures);
bool ParseFigures(const std::string& text, WorkerFigures& figures);

}  // namespace quarn::stress
