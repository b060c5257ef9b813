#include "bridge/tool_run.h"

#include "bridge/child_process.h"
#include "bridge/tool_arguments.h"
#include "bridge/tool_environment.h"
#include "plugin/system_calls.h"

namespace quarn {

ToolRun RunTool(const std::wstring& toolPath, const std::wstring& commandLine, HANDLE output, HANDLE errors,
                DWORD* exitCode) {
    // The tool would read a look-alike of some part of the line: another
    // file, or the end of a quoted argument and an option.
    if (!ReachesToolExactly(commandLine)) return ToolRun::NotStarted;
    ChildStart how;
    how.program = toolPath.c_str();
    how.commandLine = commandLine;
    how.output = output;
    how.error = errors;
    how.creationFlags = CREATE_NO_WINDOW;
    how.hidden = true;
    // The host's environment, less the tool options that would let an input
    // read local files.
    const std::wstring environment = CurrentEnvironmentForTool();
    how.environment = environment.c_str();
    ChildProcess tool;
    if (!tool.Start(how, {System().createProcess, System().sleep})) return ToolRun::NotStarted;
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
