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
// and before the wait: work that needs none of the run's output, done while
// the tool works. It must not throw.
ToolRun RunTool(const std::wstring& toolPath, const std::wstring& commandLine, HANDLE output, HANDLE errors,
                DWORD* exitCode = nullptr, const std::function<void()>& meanwhile = {});

}  // namespace quarn
