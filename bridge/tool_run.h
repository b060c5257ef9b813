// One hidden run of the archive tool with its output in capture files.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace quarn {

enum class ToolRun {
    Ended,       // the tool ran to its end
    NotStarted,  // no process could be started, after the tries allowed, or the
                 // command line would not reach the tool exactly
    WaitFailed,  // its end could not be waited for: it was ended at once
};

// What work done while the tool runs may ask of it.
class RunningTool {
public:
    virtual ~RunningTool() = default;
    // Waits at most `milliseconds` for the tool to end, returning at once
    // when it does: true once it has ended, or once its end cannot be waited
    // for (the run's own wait then tells which).
    virtual bool WaitEnded(DWORD milliseconds) = 0;

    // Does `read` (what the tool has written so far; true when it found
    // something new), then again after each wait, until the tool has ended:
    // its end is seen at once all the same. A millisecond's wait while the
    // tool prints; while it prints nothing (it starts, or works on a large
    // member) each wait is twice the last, up to 8 ms.
    template <typename Read>
    void Follow(Read&& read) {
        constexpr DWORD kShortestWait = 1;
        constexpr DWORD kLongestWait = 8;
        DWORD wait = kShortestWait;
        for (bool found = read();; found = read()) {
            wait = found ? kShortestWait : (wait * 2 < kLongestWait ? wait * 2 : kLongestWait);
            if (WaitEnded(wait)) return;
        }
    }
};

// Starts `toolPath` (only that file, whatever `commandLine`'s first word
// says) with `commandLine`, hidden, with no console at all, the NUL device as
// standard input, `output` as standard output and `errors` as standard error
// (null to discard, or `output` itself to merge), and waits for it to end
// without a time limit. The child inherits these handles and no other; they
// need not be inheritable. A start that failed is tried again as the
// child-process rules allow. Listings go by what the tool wrote, whatever its
// exit code (a cut archive still lists what can be read); `exitCode`, when
// given, receives it for the extraction, where it tells a whole entry from
// one padded out. `meanwhile`, when given, is done once the tool has started
// and before the wait: work done while the tool works, such as reading its
// output as it comes (waiting on the tool between reads). It must not throw.
ToolRun RunTool(const std::wstring& toolPath, const std::wstring& commandLine, HANDLE output, HANDLE errors,
                DWORD* exitCode = nullptr, const std::function<void(RunningTool&)>& meanwhile = {});

}  // namespace quarn
