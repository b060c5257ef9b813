#include "bridge/support_probe.h"

#include <windows.h>
#include <shlwapi.h>

#include <memory>
#include <new>
#include <optional>
#include <string>

#include "bridge/archive_identity.h"
#include "bridge/capture_file.h"
#include "bridge/kept_probe_listing.h"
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

// Success when the lines hold no complaint, UnsupportedFormat when they do,
// ReadError when a read failed.
ResultCode VerdictFromLines(CaptureReader& capture) {
    std::wstring line;
    bool endedByLineFeed = false;
    while (capture.ReadLineBytes(&endedByLineFeed)) {
        if (!endedByLineFeed || !MayBeComplaint(capture.LastLineBytes())) continue;
        DecodeCaptureText(capture.LastLineBytes(), line);
        if (IsUnrecognisedFormatLine(line, endedByLineFeed)) return UnsupportedFormat;
    }
    return capture.failed() ? ReadError : Success;
}

// The same verdict from a capture file; UnsupportedFormat when it cannot be
// opened.
ResultCode VerdictFromCapture(const wchar_t* capturePath) {
    CaptureReader capture;
    if (!capture.Open(capturePath)) return UnsupportedFormat;
    return VerdictFromLines(capture);
}

// The verdict from the verbose capture, which is read whole into `whole`
// when that is given and the capture is small enough to keep; `whole` stays
// empty when it is not kept.
ResultCode VerdictFromVerbose(const wchar_t* capturePath, std::optional<std::string>* whole) {
    if (whole != nullptr) {
        try {
            std::string bytes;
            switch (ReadWholeCapture(capturePath, kKeptProbeListingBytes, bytes)) {
                case WholeCapture::Read: {
                    CaptureReader capture;
                    capture.OpenBytes(bytes);
                    const ResultCode verdict = VerdictFromLines(capture);
                    if (verdict == Success) whole->emplace(std::move(bytes));
                    return verdict;
                }
                case WholeCapture::CannotOpen:
                    return UnsupportedFormat;
                case WholeCapture::ReadFailed:
                    return ReadError;
                case WholeCapture::TooLarge:
                    break;
            }
        } catch (const std::bad_alloc&) {
            // Keeping it only saves a run: read it as if it were not kept.
        }
    }
    return VerdictFromCapture(capturePath);
}

// The checks that need no run, then the work folder and the lock.
ResultCode PrepareProbe(const wchar_t* archivePath, ListingRun& run) {
    if (archivePath == nullptr || !IsExistingFile(archivePath)) return UnsupportedFormat;
    if (!run.ReadSettings() || !::PathFileExistsW(run.toolPath())) return UnsupportedFormat;
    return Success;
}

// The probe's run, once the run is prepared and the work folder entered.
// The archive is named as the run prepared it, in the form the tool receives
// exactly.
ResultCode RunProbe(ListingRun& run, std::optional<std::string>* whole) {
    const ToolCommandPaths& command = run.toolCommand();
    const ToolRun ran = run.captures().RunVerbose(command.tool.c_str(), command.archive.c_str(), true);
    if (ran == ToolRun::WaitFailed) return ReadError;
    if (ran != ToolRun::Ended) return UnsupportedFormat;
    // The tool complains on standard error; a complaint on standard output
    // is taken the same way, as when both streams shared one capture.
    const ResultCode verdict = VerdictFromCapture(run.paths().errorCapture);
    return verdict != Success ? verdict : VerdictFromVerbose(run.paths().verboseCapture, whole);
}

// What is kept of a probe that found the file supported, or null when
// there is no memory for it.
std::unique_ptr<ProbeListing> MakeProbeListing(const ListingRun& run, const ArchiveIdentity& identity,
                                               std::string& bytes) {
    try {
        auto listing = std::make_unique<ProbeListing>();
        listing->toolPath = run.toolPath();
        listing->sizeLimit = run.sizeLimit();
        listing->identity = identity;
        listing->verboseBytes = std::move(bytes);
        return listing;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

bool IsUnrecognisedFormatLine(std::wstring_view line, bool endedByLineFeed) {
    return endedByLineFeed && (IsComplaintAfter(line, L"tar: ") || IsComplaintAfter(line, L"tar.exe: "));
}

ResultCode ProbeArchive(const wchar_t* archivePath, ListingRun& run, const ArchiveIdentity* identity) {
    const ResultCode prepared = PrepareProbe(archivePath, run);
    if (prepared != Success) return prepared;
    std::unique_ptr<ProbeListing> kept;
    if (identity != nullptr) kept = keptProbeListing.Take(run.toolPath(), run.sizeLimit(), *identity);
    const ResultCode entered = run.EnterWorkFolder();
    if (entered != Success) return entered;
    // Not "unsupported": the tool cannot be handed the file, and a listing
    // of it must fail as unreadable.
    if (!run.PrepareToolCommand(archivePath)) return ReadError;
    if (kept != nullptr) {
        // The probe found this archive, in this state, supported with these
        // settings, and its verbose listing is what a run would print now.
        run.captures().UseVerboseListing(std::move(kept->verboseBytes));
        return Success;
    }
    return RunProbe(run, nullptr);
}

ResultCode ProbeArchive(const wchar_t* archivePath) {
    // Read before the run: a file replaced while the tool lists it shows up
    // as a different identity at the end, and its listing is not kept.
    ArchiveIdentity before;
    const bool identified = archivePath != nullptr && ReadArchiveIdentity(archivePath, before);
    std::unique_ptr<ProbeListing> kept;
    ResultCode verdict;
    {
        ListingRun run;
        verdict = PrepareProbe(archivePath, run);
        if (verdict == Success) verdict = run.EnterWorkFolder();
        if (verdict == Success && !run.PrepareToolCommand(archivePath)) verdict = ReadError;
        std::optional<std::string> whole;
        if (verdict == Success) verdict = RunProbe(run, identified ? &whole : nullptr);
        ArchiveIdentity after;
        if (verdict == Success && whole && ReadArchiveIdentity(archivePath, after) && after == before) {
            kept = MakeProbeListing(run, before, *whole);
        }
    }
    // Whatever was kept before is of no more use: a host lists the file it
    // has just asked about.
    keptProbeListing.Keep(std::move(kept));
    return verdict;
}

}  // namespace quarn
