#include "tools/wine-tar/shell_run.h"

#include <string>

#include "plugin/unique_handles.h"
#include "tools/common/whole_file.h"
#include "tools/wine-tar/unix_paths.h"

namespace quarn {
namespace {

bool StartShell(const WorkFiles& files) {
    std::wstring shell;
    if (!WindowsPathFromUnix("/bin/sh", shell)) return false;
    // The script's name is plain ASCII and the shell starts in its folder, so
    // the command line needs no quoting and survives any Unix code page.
    std::wstring commandLine = L"sh " + files.ScriptName();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION process{};
    // No CREATE_NO_WINDOW: with it Wine does not hand the standard handles to
    // a Unix child. The script redirects everything itself anyway.
    if (!::CreateProcessW(shell.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                          nullptr, files.Folder().c_str(), &startup, &process)) {
        return false;
    }
    UniqueHandle processHandle(process.hProcess);
    UniqueHandle threadHandle(process.hThread);
    return true;
}

bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The shell, once its id is known. Wine starts a Unix program detached: a
// shell that has ended leaves no entry in /proc, or, until whatever adopted
// it reaps it (some containers' first process does so late), a zombie's.
bool ProcessRunning(uint32_t pid) {
    std::wstring statPath;
    if (!WindowsPathFromUnix("/proc/" + std::to_string(pid) + "/stat", statPath)) return true;
    UniqueFile stat(::CreateFileW(statPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    if (!stat) return false;
    // The file shows a size of 0; its state comes within the first bytes.
    char text[512];
    DWORD read = 0;
    if (!::ReadFile(stat.get(), text, sizeof text, &read, nullptr)) return true;
    return !HasEndedByStat(std::string_view(text, read));
}

// The marker appears by a rename, so once it is there it is whole.
ShellOutcome WaitForMarker(const WorkFiles& files, DWORD processIdPatienceMs) {
    const ULONGLONG started = ::GetTickCount64();
    uint32_t pid = 0;
    bool pidKnown = false;
    // bsdtar answers a listing in a few milliseconds: poll closely at first.
    for (int polls = 0; !Exists(files.Exit()); ++polls) {
        ::Sleep(polls < 200 ? 1 : 10);
        if (polls % 50 != 49) continue;
        if (!pidKnown) {
            std::string text;
            // Read once and kept: the file itself may go, the id stays valid.
            pidKnown = ReadWholeFile(files.Pid(), text) && ParseProcessId(text, pid);
        }
        if (pidKnown) {
            if (!ProcessRunning(pid)) return Exists(files.Exit()) ? ShellOutcome::Finished : ShellOutcome::EndedEarly;
        } else if (::GetTickCount64() - started >= processIdPatienceMs) {
            return Exists(files.Exit()) ? ShellOutcome::Finished : ShellOutcome::NoProcessId;
        }
    }
    return ShellOutcome::Finished;
}

}  // namespace

bool ParseProcessId(std::string_view text, uint32_t& pid) {
    if (text.empty() || text.back() != '\n') return false;
    text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (char digit : text) {
        if (digit < '0' || digit > '9') return false;
        value = value * 10 + static_cast<uint64_t>(digit - '0');
    }
    if (value == 0 || value > UINT32_MAX) return false;
    pid = static_cast<uint32_t>(value);
    return true;
}

bool HasEndedByStat(std::string_view stat) {
    // "pid (name) S ...": the name may itself hold ") ", so the state
    // follows the last ")".
    size_t close = stat.rfind(')');
    if (close == std::string_view::npos || close + 2 >= stat.size()) return false;
    char state = stat[close + 2];
    return state == 'Z' || state == 'X' || state == 'x';
}

int ParseExitCode(std::string_view text) {
    int code = 0;
    size_t at = 0;
    while (at < text.size() && at < 3 && text[at] >= '0' && text[at] <= '9') {
        code = code * 10 + (text[at++] - '0');
    }
    return at == 0 ? 1 : code;
}

ShellOutcome RunShellScript(const WorkFiles& files, int& exitCode, DWORD processIdPatienceMs) {
    if (!StartShell(files)) return ShellOutcome::NotStarted;
    ShellOutcome outcome = WaitForMarker(files, processIdPatienceMs);
    if (outcome != ShellOutcome::Finished) return outcome;
    std::string marker;
    ReadWholeFile(files.Exit(), marker);
    exitCode = ParseExitCode(marker);
    return ShellOutcome::Finished;
}

}  // namespace quarn
