#include "bridge/tool_run.h"

#include "bridge/child_process.h"
#include "bridge/tool_arguments.h"
#include "bridge/tool_environment.h"
#include "plugin/system_calls.h"

namespace quarn {
namespace {

// The NUL device, for the tool's standard input: whatever asks it for input
// (a passphrase for an encrypted zip) reads the end at once instead of
// waiting for a user who is not there. Opened per run and closed with it.
// Without it the tool starts with no standard input, which under
// DETACHED_PROCESS has no console behind it either: the answer is the same,
// so this open is not one of the calls tests fail.
UniqueFile OpenNullInput() {
    return UniqueFile(::CreateFileW(L"\\\\.\\NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
}

class StartedTool : public RunningTool {
public:
    explicit StartedTool(HANDLE process) : process_(process) {}
    bool WaitEnded(DWORD milliseconds) override {
        return System().waitForSingleObject(process_, milliseconds) != WAIT_TIMEOUT;
    }

private:
    HANDLE process_;
};

}  // namespace

ToolRun RunTool(const std::wstring& toolPath, const std::wstring& commandLine, HANDLE output, HANDLE errors,
                DWORD* exitCode, const std::function<void(RunningTool&)>& meanwhile) {
    // The tool would read a look-alike of some part of the line: another
    // file, or the end of a quoted argument and an option.
    if (!ReachesToolExactly(commandLine)) return ToolRun::NotStarted;
    ChildStart how;
    how.program = toolPath.c_str();
    how.commandLine = commandLine;
    how.output = output;
    how.error = errors;
    const UniqueFile nullInput = OpenNullInput();
    how.input = nullInput.get();
    // No console at all, not even a hidden one: a console of its own lets the
    // tool read from it (an encrypted zip then waits for a passphrase for
    // ever), and under Wine its console host keeps the inherited captures
    // open after the tool has ended, so they can be neither read back whole
    // nor deleted.
    how.creationFlags = DETACHED_PROCESS;
    how.hidden = true;
    // The host's environment, less the tool options that would let an input
    // read local files.
    const std::wstring environment = CurrentEnvironmentForTool();
    how.environment = environment.c_str();
    ChildProcess tool;
    if (!tool.Start(how, {System().createProcess, System().sleep})) return ToolRun::NotStarted;
    if (meanwhile) {
        StartedTool running(tool.handle());
        meanwhile(running);
    }
    if (System().waitForSingleObject(tool.handle(), INFINITE) != WAIT_OBJECT_0) {
        // Its output cannot be trusted, and it must not go on writing into
        // captures after the tool-run lock is released.
        tool.Terminate();
        return ToolRun::WaitFailed;
    }
    if (exitCode != nullptr && !::GetExitCodeProcess(tool.handle(), exitCode)) *exitCode = STILL_ACTIVE;
    return ToolRun::Ended;
}

}  // namespace quarn
