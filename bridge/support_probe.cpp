#include "bridge/support_probe.h"

#include <windows.h>
#include <shlwapi.h>

#include <string>

#include "bridge/capture_file.h"
#include "bridge/listing_captures.h"
#include "bridge/tool_run.h"

namespace quarn {
namespace {

constexpr std::wstring_view kComplaint = L"Error opening archive: Unrecognized archive format";
constexpr size_t kShortestComplaintLine = 5 + kComplaint.size();  // after "tar: "
constexpr std::string_view kComplaintEnd = "format";

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

bool IsComplaintAfter(std::wstring_view line, std::wstring_view prefix) {
    return line.size() == prefix.size() + kComplaint.size() &&
           EqualsIgnoringCase(line.substr(0, prefix.size()), prefix) &&
           EqualsIgnoringCase(line.substr(prefix.size()), kComplaint);
}

// Looked at without opening it, so a host that holds the file open is not
// disturbed.
bool IsExistingFile(const wchar_t* path) {
    DWORD attributes = ::GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Only a line that ends in the bytes of "format", in either case, and holds
// at least as many bytes as the complaint has characters can decode to it,
// in any code page: every one of them gives those six letters their ASCII
// bytes, and no other character of theirs equals one of them without regard
// to case. The rest of a long verbose listing is passed over undecoded.
bool MayBeComplaint(std::string_view bytes) {
    if (bytes.size() < kShortestComplaintLine) return false;
    const std::string_view end = bytes.substr(bytes.size() - kComplaintEnd.size());
    for (size_t i = 0; i < kComplaintEnd.size(); ++i) {
        if ((end[i] | 0x20) != kComplaintEnd[i]) return false;
    }
    return true;
}

// Success when the capture holds no complaint, UnsupportedFormat when it
// does or cannot be opened, ReadError when a read failed.
ResultCode VerdictFromCapture(const wchar_t* capturePath) {
    CaptureReader capture;
    if (!capture.Open(capturePath)) return UnsupportedFormat;
    std::wstring line;
    bool endedByLineFeed = false;
    while (capture.ReadLineBytes(&endedByLineFeed)) {
        if (!endedByLineFeed || !MayBeComplaint(capture.LastLineBytes())) continue;
        DecodeCaptureText(capture.LastLineBytes(), line);
        if (IsUnrecognisedFormatLine(line, endedByLineFeed)) return UnsupportedFormat;
    }
    return capture.failed() ? ReadError : Success;
}

}  // namespace

bool IsUnrecognisedFormatLine(std::wstring_view line, bool endedByLineFeed) {
    return endedByLineFeed && (IsComplaintAfter(line, L"tar: ") || IsComplaintAfter(line, L"tar.exe: "));
}

ResultCode ProbeArchive(const wchar_t* archivePath, ListingRun& run) {
    if (archivePath == nullptr || !IsExistingFile(archivePath)) return UnsupportedFormat;
    if (!run.ReadSettings() || !::PathFileExistsW(run.toolPath())) return UnsupportedFormat;
    const ResultCode entered = run.EnterWorkFolder();
    if (entered != Success) return entered;
    // Not "unsupported": the tool never saw the file, and a listing of it
    // must fail as unreadable.
    if (!run.PrepareToolCommand(archivePath)) return ReadError;
    const ToolCommandPaths& command = run.toolCommand();
    const ToolRun ran = run.captures().RunVerbose(command.tool.c_str(), command.archive.c_str(), true);
    if (ran == ToolRun::WaitFailed) return ReadError;
    if (ran != ToolRun::Ended) return UnsupportedFormat;
    // The tool complains on standard error; a complaint on standard output
    // is taken the same way, as when both streams shared one capture.
    const ResultCode verdict = VerdictFromCapture(run.paths().errorCapture);
    return verdict != Success ? verdict : VerdictFromCapture(run.paths().verboseCapture);
}

ResultCode ProbeArchive(const wchar_t* archivePath) {
    ListingRun run;
    return ProbeArchive(archivePath, run);
}

}  // namespace quarn
