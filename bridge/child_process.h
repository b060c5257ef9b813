// Child processes started with exactly the standard handles they are given,
// a start that failed tried again, and an owner for both of their handles.
// The plug-in starts the archive tool this way; the programs and tests that
// start processes of their own use the same code.
#pragma once

#include <windows.h>

#include <string>

#include "plugin/unique_handles.h"

namespace quarn {

// How often a start is tried, and the pauses before the second and third try.
constexpr int kStartTries = 3;
constexpr DWORD kStartPauseMilliseconds[kStartTries - 1] = {30, 90};

// Whether a failed start cannot get better by trying again: the program or
// its folder does not exist, the path is malformed, or the file is no program
// this system runs. Everything else is tried again: a system short of memory
// or desktop heap, security software holding the file for a moment, a new
// process that found its shared pages' address taken.
bool IsLastingStartFailure(DWORD error);

// The calls a start makes that a test may want to replace.
struct ProcessStartCalls {
    decltype(&::CreateProcessW) createProcess;
    decltype(&::Sleep) sleep;
};
ProcessStartCalls SystemProcessStartCalls();

struct ChildStart {
    // The file to run. When given, only that file can be started, whatever
    // the command line's first word looks like.
    const wchar_t* program = nullptr;
    std::wstring commandLine;
    // Standard handles; null for none. Only these are inherited, and only for
    // the moment of the start.
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE error = nullptr;
    DWORD creationFlags = CREATE_NO_WINDOW;
    bool hidden = false;
    // A wide environment block (NAME=value strings, each ended by a zero,
    // the block by one more); null for this process's own.
    const wchar_t* environment = nullptr;
    // Hands the child every inheritable handle of this process, as a host
    // that knows nothing of handle lists does (tests only).
    bool inheritEverything = false;
};

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&&) = default;
    ChildProcess& operator=(ChildProcess&&) = default;

    // Starts `how`, tried again as IsLastingStartFailure allows. False when
    // no process was started; GetLastError() then tells the last failure.
    bool Start(const ChildStart& how, const ProcessStartCalls& calls = SystemProcessStartCalls());

    bool started() const { return process_.valid(); }
    HANDLE handle() const { return process_.get(); }

    // True once the process has ended, waiting at most `milliseconds` for
    // it; `exitCode` then receives its exit code.
    bool Wait(DWORD milliseconds, DWORD* exitCode = nullptr) const;
    // Ends the process if it is still running, and waits until it has.
    void Terminate() const;

private:
    UniqueHandle process_;
    UniqueHandle thread_;
};

}  // namespace quarn
