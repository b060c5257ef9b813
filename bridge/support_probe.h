// Whether the tool recognises a file as an archive.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "plugin/result_code.h"

namespace quarn {

struct ArchiveIdentity;
class ListingRun;

// Whether the tool recognises a file as an archive: Success unless its
// verbose listing of the file holds its unrecognised-format complaint on a
// line of its own, on standard error or standard output (then
// UnsupportedFormat). UnsupportedFormat without asking the tool for a null
// path, a path that names no file (or a folder), or a tool folder without
// the tool; also when the tool cannot be started or its captures cannot be
// created or opened. ReadError when the tool-run lock cannot be taken, a
// path cannot reach the tool exactly (the tool is not run), the tool's end
// cannot be waited for, or a read of a capture fails: nothing is known then. The captures never outlive the call. When the file is
// supported and stayed the same file throughout, its verbose listing is kept
// in memory (in place of whatever was kept) for the listing that follows;
// otherwise nothing is kept any more.
ResultCode ProbeArchive(const wchar_t* archivePath);

// The same probe as the first run of a listing: `run` keeps the settings,
// the work folder, the lock and the verbose listing the probe captured, for
// the name listing to follow; the captures go with `run`. When `state` (the
// archive's index and state, read before this call) is given and the
// verbose listing kept by the last probe was made with the same settings
// from a file of that index and state, it is taken and used instead of a
// run, and `keptOnVolume` receives the serial of the volume that file lay
// on: the listing is the archive's only if the archive lies there too,
// which the caller finds out before it uses what it listed.
ResultCode ProbeArchive(const wchar_t* archivePath, ListingRun& run, const ArchiveIdentity* state = nullptr,
                        std::optional<uint32_t>* keptOnVolume = nullptr);

// The complaint, as the tool prints it on standard error, with its own name
// in front ("tar.exe: " on Windows, "tar: " from other builds), compared
// without regard to case; `line` must have ended with a line feed.
bool IsUnrecognisedFormatLine(std::wstring_view line, bool endedByLineFeed);

}  // namespace quarn
