// What the caller gets once bsdtar has ended: its output, its messages and
// its exit code, or a failure of the relay itself, never a cut output
// passed off as bsdtar's success.
#pragma once

#include <string>
#include <vector>

#include "tools/wine-tar/relay.h"
#include "tools/wine-tar/work_files.h"

namespace quarn {

// The exit code of a run that failed on this side.
constexpr int kRelayFailure = 1;

// Writes "tar.exe: `message`" to standard error; returns kRelayFailure.
int ReportFailure(const std::string& message);

// Writes the captured output to standard output and the captured messages
// to standard error, each whole, in `codePage`. Returns `exitCode`, or
// kRelayFailure with a message when a capture cannot be read whole or
// standard output refuses the bytes.
int HandBackResults(const WorkFiles& files, int exitCode, const std::vector<PathForms>& paths, UINT codePage);

}  // namespace quarn
