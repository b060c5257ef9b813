#include "bridge/support_probe.h"

#include <windows.h>
#include <shlwapi.h>

#include <functional>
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

// The verbose capture, read while the tool writes it: each whole line is
// looked at for the complaint once, and the bytes are kept while they fit a
// kept listing (beyond that, only what is not yet looked at). When memory
// runs out on the way, the capture file is read after the run instead.
class VerboseWatch {
public:
    bool Open(const wchar_t* path) { return follower_.Open(path); }

    // What the tool has written, read again after each wait, until it ends.
    void Follow(RunningTool& tool) {
        tool.Follow([this] { return ReadMore(); });
    }

    // Once the run has ended: the rest, then the verdict, and the whole
    // listing in `whole` when it was kept. NotImplemented when the capture
    // file must be read instead.
    ResultCode Finish(std::optional<std::string>& whole) {
        ReadMore();
        if (overwhelmed_) return NotImplemented;
        if (failed_) return ReadError;
        if (complaint_) return UnsupportedFormat;
        if (keeping_) whole.emplace(std::move(bytes_));
        return Success;
    }

private:
    // Whether anything was read.
    bool ReadMore() {
        if (failed_ || complaint_ || overwhelmed_) return false;  // the verdict is known, or left to the file
        const size_t before = bytes_.size();
        bool grew = false;
        try {
            failed_ = !follower_.ReadMore(bytes_);
            grew = bytes_.size() != before;
            if (!failed_) LookAtWholeLines();
        } catch (const std::bad_alloc&) {
            overwhelmed_ = true;
            std::string().swap(bytes_);
        }
        return grew;
    }

    // A line is looked at once a line feed ends it: a last line without one
    // is never the complaint.
    void LookAtWholeLines() {
        const size_t lastFeed = bytes_.rfind('\n');
        if (lastFeed == std::string::npos || lastFeed < looked_) return;
        CaptureReader lines;
        lines.OpenBytes(std::string_view(bytes_).substr(looked_, lastFeed + 1 - looked_));
        complaint_ = VerdictFromLines(lines) == UnsupportedFormat;
        looked_ = lastFeed + 1;
        if (bytes_.size() > kKeptProbeListingBytes) keeping_ = false;
        if (!keeping_) {
            bytes_.erase(0, looked_);
            looked_ = 0;
        }
    }

    CaptureFollower follower_;
    std::string bytes_;
    size_t looked_ = 0;  // the bytes before this are whole lines looked at
    bool keeping_ = true;
    bool complaint_ = false;
    bool failed_ = false;
    bool overwhelmed_ = false;
};

// The checks that need no run, then the work folder and the lock.
ResultCode PrepareProbe(const wchar_t* archivePath, ListingRun& run) {
    if (archivePath == nullptr || !IsExistingFile(archivePath)) return UnsupportedFormat;
    if (!run.ReadSettings() || !::PathFileExistsW(run.toolPath())) return UnsupportedFormat;
    return Success;
}

// The probe's run, once the run is prepared and the work folder entered.
// The archive is named as the run prepared it, in the form the tool receives
// exactly. The verbose listing, read while the tool prints it, goes into
// `whole` when the file is supported and the listing small enough to keep.
// `alongside`, when given, is done first while the tool starts.
ResultCode RunProbe(ListingRun& run, std::optional<std::string>& whole,
                    const std::function<void()>& alongside = nullptr) {
    const ToolCommandPaths& command = run.toolCommand();
    VerboseWatch watch;
    bool watched = false;
    const auto meanwhile = [&](RunningTool& tool) {
        if (alongside) alongside();
        watched = watch.Open(run.paths().verboseCapture);
        if (watched) watch.Follow(tool);
    };
    const ToolRun ran = run.captures().RunVerbose(command.tool.c_str(), command.archive.c_str(), true, meanwhile);
    if (ran == ToolRun::WaitFailed) return ReadError;
    if (ran != ToolRun::Ended) return UnsupportedFormat;
    // The tool complains on standard error; a complaint on standard output
    // is taken the same way, as when both streams shared one capture.
    const ResultCode verdict = VerdictFromCapture(run.paths().errorCapture);
    if (verdict != Success) return verdict;
    if (!watched) return UnsupportedFormat;  // as for a capture that cannot be read back
    const ResultCode watchedVerdict = watch.Finish(whole);
    return watchedVerdict != NotImplemented ? watchedVerdict : VerdictFromCapture(run.paths().verboseCapture);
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

ResultCode ProbeArchive(const wchar_t* archivePath, ListingRun& run, const ArchiveIdentity* state,
                        std::optional<uint32_t>* keptOnVolume) {
    const ResultCode prepared = PrepareProbe(archivePath, run);
    if (prepared != Success) return prepared;
    std::unique_ptr<ProbeListing> kept;
    if (state != nullptr && keptOnVolume != nullptr) {
        kept = keptProbeListing.Take(run.toolPath(), run.sizeLimit(), *state);
    }
    const ResultCode entered = run.EnterWorkFolder();
    if (entered != Success) return entered;
    // Not "unsupported": the tool cannot be handed the file, and a listing
    // of it must fail as unreadable.
    if (!run.PrepareToolCommand(archivePath)) return ReadError;
    if (kept != nullptr) {
        // The probe found a file of this index and state supported with
        // these settings, and its verbose listing is what a run would print
        // now, if the archive lies on the volume that file lay on.
        *keptOnVolume = kept->identity.volumeSerial;
        run.captures().UseVerboseListing(std::move(kept->verboseBytes));
        return Success;
    }
    std::optional<std::string> whole;
    const ResultCode verdict = RunProbe(run, whole);
    // Read once already: the listing reads it from memory.
    if (verdict == Success && whole) run.captures().UseVerboseListing(std::move(*whole));
    return verdict;
}

ResultCode ProbeArchive(const wchar_t* archivePath) {
    // Read before the run: a file written or replaced while the tool lists
    // it shows up in another state or with another index at the end, and its
    // listing is not kept. Its volume is read while the tool runs.
    ArchiveIdentity before;
    const bool identified = archivePath != nullptr && ReadArchiveState(archivePath, before);
    std::optional<uint32_t> volume;
    const auto readVolume = [&] {
        uint32_t serial = 0;
        if (identified && ReadVolumeSerial(archivePath, serial)) volume = serial;
    };
    std::unique_ptr<ProbeListing> kept;
    ResultCode verdict;
    {
        ListingRun run;
        verdict = PrepareProbe(archivePath, run);
        if (verdict == Success) verdict = run.EnterWorkFolder();
        if (verdict == Success && !run.PrepareToolCommand(archivePath)) verdict = ReadError;
        std::optional<std::string> whole;
        if (verdict == Success) verdict = RunProbe(run, whole, readVolume);
        ArchiveIdentity after;
        if (verdict == Success && volume && whole && ReadArchiveState(archivePath, after) && after.IsStill(before)) {
            before.volumeSerial = *volume;
            kept = MakeProbeListing(run, before, *whole);
        }
    }
    // Whatever was kept before is of no more use: a host lists the file it
    // has just asked about.
    keptProbeListing.Keep(std::move(kept));
    return verdict;
}

}  // namespace quarn
