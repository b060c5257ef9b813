// Running the script through /bin/sh on the Unix side and waiting for it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string_view>

#include "tools/wine-tar/work_files.h"

namespace quarn {

enum class ShellOutcome {
    Finished,       // the exit marker is there; the exit code is bsdtar's
    NotStarted,     // /bin/sh could not be started
    NoProcessId,    // the shell never wrote its id (no script, no room)
    EndedEarly,     // the shell ended without writing the marker
};

// How long a shell may go without writing its id before it counts as lost.
// A shell writes it within milliseconds of its start; only a shell that
// could not open its script or write into the temp folder never does.
constexpr DWORD kProcessIdPatienceMs = 5000;

// Starts the shell on `files`' script and waits for the exit marker.
// `exitCode` is bsdtar's when the outcome is Finished.
ShellOutcome RunShellScript(const WorkFiles& files, int& exitCode,
                            DWORD processIdPatienceMs = kProcessIdPatienceMs);

// The shell's id as "echo $$" writes it: decimal digits and the line end,
// which shows the write is whole. False for anything else: an empty or half
// written file, a sign, an id beyond 32 bits.
bool ParseProcessId(std::string_view text, uint32_t& pid);

// Whether the state in a /proc/<pid>/stat text shows an ended process
// (a zombie, or dead); false when it cannot be read.
bool HasEndedByStat(std::string_view stat);

// The exit code as "echo $?" writes it (0 to 255); 1 when unreadable.
int ParseExitCode(std::string_view text);

}  // namespace quarn
