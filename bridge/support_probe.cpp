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

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

// Looked at without opening it, so a host that holds the file open is not
// disturbed.
bool IsExistingFile(const wchar_t* path) {
    DWORD attributes = ::GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Only a line whose last byte is "t" or "T" and that holds at least as many
// bytes as the complaint has characters can decode to it, in any code page:
// the rest of a long verbose listing is passed over undecoded.
bool MayBeComplaint(std::string_view bytes) {
    return bytes.size() >= kShortestComplaintLine && (bytes.back() == 't' || bytes.back() == 'T');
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
    return endedByLineFeed && (EqualsIgnoringCase(line, std::wstring(L"tar: ").append(kComplaint)) ||
                               EqualsIgnoringCase(line, std::wstring(L"tar.exe: ").append(kComplaint)));
}

ResultCode ProbeArchive(const wchar_t* archivePath, ListingRun& run) {
    if (archivePath == nullptr || !IsExistingFile(archivePath)) return UnsupportedFormat;
    if (!run.ReadSettings() || !::PathFileExistsW(run.toolPath())) return UnsupportedFormat;
    const ResultCode entered = run.EnterWorkFolder();
    if (entered != Success) return entered;
    const ToolRun ran = run.captures().RunVerbose(run.toolPath(), archivePath, true);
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
