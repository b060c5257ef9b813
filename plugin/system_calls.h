// Every operating-system call of the plug-in that can fail and whose failure
// changes an answer goes through one replaceable table: tests install their
// own to count the calls of each kind and fail the Nth one, then check the
// result code, the host's variables and that nothing was left behind.
#pragma once

#include <windows.h>

namespace quarn {

struct SystemCalls {
    decltype(&::LocalAlloc) localAlloc;
    decltype(&::LocalFree) localFree;
    decltype(&::CreateFileW) createFile;
    decltype(&::ReadFile) readFile;
    decltype(&::WriteFile) writeFile;
    decltype(&::DeleteFileW) deleteFile;
    decltype(&::CreateProcessW) createProcess;
    // The wait for a tool run and for the tool-run lock.
    decltype(&::WaitForSingleObject) waitForSingleObject;
    // The pause before a failed start is tried again (never fails; a table
    // row so that tests can count the pauses instead of timing them).
    decltype(&::Sleep) sleep;
    // The short form of a path the tool cannot be handed in its long form; a
    // volume may make none.
    decltype(&::GetShortPathNameW) getShortPathName;
    // The volume an archive lies on: one that cannot be read, or reads as
    // another, costs a run, never a listing of another file.
    decltype(&::GetFileInformationByHandle) getFileInformation;
};

// The table in force.
const SystemCalls& System();

// The operating system's own functions.
SystemCalls RealSystemCalls();

// Installs `calls` and returns the table that was in force (tests only).
SystemCalls ReplaceSystemCalls(const SystemCalls& calls);

}  // namespace quarn
