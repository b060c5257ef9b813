#include "bridge/build_listing.h"

#include <cstdint>
#include <new>
#include <optional>

#include "bridge/listing_block.h"
#include "bridge/listing_captures.h"
#include "bridge/support_probe.h"
#include "plugin/system_calls.h"

namespace quarn {
namespace {

// The archive as read once the runs are over: its own last-write time, which
// every record carries, and, from the same open, its index and state when
// those can be read.
struct ListedArchive {
    FILETIME lastWrite = {};
    ArchiveIdentity state;
    bool identified = false;

    // Whether it is still the file identified as `before`.
    bool Is(const ArchiveIdentity& before) const { return identified && state.IsStill(before); }
};

bool ReadListedArchive(const wchar_t* archivePath, ListedArchive& listed) {
    UniqueFile archive(System().createFile(archivePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                     nullptr));
    if (!archive || !::GetFileTime(archive.get(), nullptr, nullptr, &listed.lastWrite)) return false;
    listed.identified = ReadArchiveState(archive.get(), listed.state);
    return true;
}

// First pass: what the name lines will take.
class NameLineTally : public AdmittedEntryObserver {
public:
    explicit NameLineTally(const ListingCaptures& captures) : captures_(captures) {}
    void Listed(std::wstring_view, int32_t) override {
        bytes += captures_.LastNameLineBytes().size();
        ++lines;
    }
    void Admitted(std::wstring_view, const fileInfoW*) override {}
    size_t bytes = 0;
    uint32_t lines = 0;

private:
    const ListingCaptures& captures_;
};

// Second pass: every name line, as printed, into the source (when there is
// one), and every filled record on to `next` (when given). A source that
// runs out of memory is given up (lostSource()): keeping it only saves runs.
class NameLineCollector : public AdmittedEntryObserver {
public:
    NameLineCollector(const ListingCaptures& captures, ListingSource* source, AdmittedEntryObserver* next)
        : captures_(captures), source_(source), next_(next) {}
    void Listed(std::wstring_view nameLine, int32_t size) override {
        KeepInSource([&] { source_->AddNameLine(captures_.LastNameLineBytes(), size); });
        if (next_ != nullptr) next_->Listed(nameLine, size);
    }
    void Admitted(std::wstring_view nameLine, const fileInfoW* record) override {
        KeepInSource([&] { source_->AdmitLast(); });
        if (next_ != nullptr) next_->Admitted(nameLine, record);
    }
    bool lostSource(const ListingSource* given) const { return given != nullptr && source_ == nullptr; }

private:
    template <typename Keep>
    void KeepInSource(Keep keep) {
        if (source_ == nullptr) return;
        try {
            keep();
        } catch (const std::bad_alloc&) {
            source_ = nullptr;
        }
    }

    const ListingCaptures& captures_;
    ListingSource* source_;
    AdmittedEntryObserver* next_;
};

// The source for the name lines, or null when there is no memory for it:
// keeping it only saves runs, so the listing goes on without.
std::shared_ptr<ListingSource> MakeSource(const ListingRun& run, const ArchiveIdentity& identity,
                                          const AdmittedEntries& admitted) {
    try {
        auto source = std::make_shared<ListingSource>(run.toolPath(), run.sizeLimit(), identity);
        source->Reserve(admitted.nameLines, admitted.count, admitted.nameLineBytes);
        return source;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

FILETIME FileTimeOf(uint64_t time) {
    FILETIME fileTime;
    fileTime.dwLowDateTime = static_cast<DWORD>(time);
    fileTime.dwHighDateTime = static_cast<DWORD>(time >> 32);
    return fileTime;
}

// The records filled from the name listing while the tool prints it, into
// the block made ready from the verbose listing: the name run never
// outgrows it, since an entry is admitted only with a verbose line of its
// own. Stamped with the archive's time read before the run.
class FollowedListing {
public:
    FollowedListing(ListingCaptures& captures, int32_t sizeLimit, FILETIME lastWrite, const ListingBlock& block,
                    ListingSource* names, AdmittedEntryObserver* recordObserver, bool withFolders)
        : captures_(captures),
          collector_(captures, names, recordObserver),
          filler_(sizeLimit, lastWrite, block.records(), static_cast<uint32_t>(block.capacity()), &collector_,
                  withFolders),
          names_(names) {}

    // What the tool has printed, read again after each wait, until it ends.
    void Follow(RunningTool& tool) {
        tool.Follow([this] { return filler_.FillFrom(captures_); });
    }
    // Once the run has ended: the rest, a last line without a line feed
    // included. The number of records filled.
    uint32_t Finish() {
        captures_.NamesEnded();
        filler_.FillFrom(captures_);
        return filler_.Finish();
    }
    bool overflowed() const { return filler_.overflowed(); }
    bool lostSource() const { return collector_.lostSource(names_); }

private:
    ListingCaptures& captures_;
    NameLineCollector collector_;
    RecordFiller filler_;
    const ListingSource* names_;
};

// Every record now carries the archive's time `lastWrite`.
void Restamp(fileInfoW* records, uint32_t count, FILETIME lastWrite, AdmittedEntryObserver* recordObserver) {
    const ULONG_PTR timestamp = UnixTimeFromFileTime(lastWrite);
    for (uint32_t i = 0; i < count; ++i) records[i].timestamp = timestamp;
    if (recordObserver != nullptr) recordObserver->Restamped(timestamp);
}

// The listing from captures read whole after the name run: a pass that
// counts, then one that fills a block of exactly that many records.
ResultCode ListInTwoPasses(const wchar_t* archivePath, ListingRun& run, ListingBlock& prepared, bool withFolders,
                           const ArchiveIdentity* before, UniqueLocal& listing,
                           std::shared_ptr<ListingSource>& source, AdmittedEntryObserver* recordObserver) {
    ListingCaptures& captures = run.captures();
    if (!captures.Open() || captures.readNothing()) return ReadError;
    const AdmittedEntries admitted = CountCapturedEntries(captures, run.sizeLimit());
    const uint32_t count = admitted.count;
    if (captures.ReadFailed()) return ReadError;  // a cut listing is no listing
    UniqueLocal block = prepared.Take(count);
    if (!block) return OutOfMemory;

    ListedArchive listed;
    if (!ReadListedArchive(archivePath, listed) || !captures.Rewind()) return ReadError;
    std::shared_ptr<ListingSource> names;
    if (before != nullptr && listed.Is(*before)) names = MakeSource(run, *before, admitted);
    const bool namesKept = FillFromCaptures(captures, run.sizeLimit(), listed.lastWrite,
                                            static_cast<fileInfoW*>(block.get()), count, names.get(), recordObserver,
                                            withFolders);
    if (captures.ReadFailed()) return ReadError;
    if (!namesKept) names.reset();
    listing = std::move(block);
    source = std::move(names);
    return Success;
}

// The listing filled while the name run went on, once it has ended.
ResultCode FinishFollowedListing(const wchar_t* archivePath, ListingRun& run, ListingBlock& prepared,
                                 FollowedListing& followed, const ArchiveIdentity& before, UniqueLocal& listing,
                                 std::shared_ptr<ListingSource>& names, AdmittedEntryObserver* recordObserver) {
    ListingCaptures& captures = run.captures();
    const uint32_t count = followed.Finish();
    // A cut listing is no listing; nor is one that lost an entry for want of
    // room, which the verbose listing's line count rules out.
    if (captures.ReadFailed() || captures.FailedWithoutNames() || followed.overflowed()) return ReadError;
    UniqueLocal block = prepared.TakeFilled(count);
    if (!block) return OutOfMemory;

    ListedArchive listed;
    if (!ReadListedArchive(archivePath, listed)) return ReadError;
    const FILETIME stamped = FileTimeOf(before.lastWrite);
    if (::CompareFileTime(&listed.lastWrite, &stamped) != 0) {
        Restamp(static_cast<fileInfoW*>(block.get()), count, listed.lastWrite, recordObserver);
    }
    // What an archive that changed while it was listed gave is not kept.
    if (!listed.Is(before) || followed.lostSource()) names.reset();
    listing = std::move(block);
    return Success;
}

// Whether the archive lies on the volume the file of a kept probe listing
// lay on. The volume is read while the name listing runs (under Wine the
// query is slow), and once more after the run when that read failed.
class KeptVolumeCheck {
public:
    // Nothing to check without a kept listing.
    explicit KeptVolumeCheck(std::optional<uint32_t> keptOn) : keptOn_(keptOn) {}

    void Read(const wchar_t* archivePath) {
        uint32_t serial = 0;
        if (!keptOn_ || known_ || !ReadVolumeSerial(archivePath, serial)) return;
        known_ = true;
        same_ = serial == *keptOn_;
    }
    bool ruledOut() const { return known_ && !same_; }

    // Once the run is over: whether what was listed may be used.
    bool Passed(const wchar_t* archivePath) {
        Read(archivePath);
        return !keptOn_ || (known_ && same_);
    }

private:
    std::optional<uint32_t> keptOn_;
    bool known_ = false;
    bool same_ = false;
};

// One listing, the verbose listing kept by a probe taken when
// `mayTakeKept`. When that turns out to be of a file on another volume,
// `keptWasElsewhere` is set and nothing is listed.
ResultCode ListOnce(const wchar_t* archivePath, bool withFolders, bool mayTakeKept, UniqueLocal& listing,
                    SharedListingSource& source, AdmittedEntryObserver* recordObserver, bool& keptWasElsewhere) {
    keptWasElsewhere = false;
    // Read before the first run: a file written or replaced while the tool
    // lists it shows up in another state or with another index at the end.
    ArchiveIdentity before;
    const bool identityBefore = archivePath != nullptr && ReadArchiveState(archivePath, before);

    ListingRun run;
    // The verbose listing of a probe of this unchanged archive just before
    // serves as this listing's own.
    std::optional<uint32_t> keptOn;
    const ResultCode support =
        ProbeArchive(archivePath, run, identityBefore && mayTakeKept ? &before : nullptr, &keptOn);
    if (support != Success) return support;
    KeptVolumeCheck volume(keptOn);
    ListingCaptures& captures = run.captures();
    const ToolCommandPaths& command = run.toolCommand();
    // While the name listing runs, the block is made ready from what the
    // verbose listing already tells (no more entries than its lines), and
    // filled from the name lines as the tool prints them. That needs the
    // archive's time from before the run, and the block.
    ListingBlock prepared;
    std::shared_ptr<ListingSource> names;
    std::optional<FollowedListing> followed;
    bool outOfMemory = false;
    const auto meanwhile = [&](RunningTool& tool) {
        volume.Read(archivePath);
        if (volume.ruledOut()) return;  // nothing is filled from the kept listing
        size_t verboseLines = 0;
        if (!captures.CountVerboseLines(verboseLines)) return;
        prepared.Prepare(verboseLines);
        if (!identityBefore || !prepared.ready() || !captures.OpenWhileNamesRun()) return;
        // Room for every line of the verbose listing, admitted or not; the
        // name lines' bytes grow as they come.
        AdmittedEntries room;
        room.count = static_cast<uint32_t>(prepared.capacity());
        room.nameLines = room.count;
        names = MakeSource(run, before, room);
        followed.emplace(captures, run.sizeLimit(), FileTimeOf(before.lastWrite), prepared, names.get(),
                         recordObserver, withFolders);
        try {
            followed->Follow(tool);
        } catch (const std::bad_alloc&) {
            // The run is still waited for; the lines read so far are lost.
            outOfMemory = true;
        }
    };
    if (captures.RunNames(command.tool.c_str(), command.archive.c_str(), meanwhile) != ToolRun::Ended) {
        return ReadError;
    }
    if (!volume.Passed(archivePath)) {
        keptWasElsewhere = true;
        return ReadError;
    }
    if (outOfMemory) return OutOfMemory;
    const ResultCode built =
        followed ? FinishFollowedListing(archivePath, run, prepared, *followed, before, listing, names, recordObserver)
                 : ListInTwoPasses(archivePath, run, prepared, withFolders, identityBefore ? &before : nullptr,
                                   listing, names, recordObserver);
    if (built == Success) source = std::move(names);
    return built;
}

}  // namespace

AdmittedEntries CountCapturedEntries(ListingCaptures& captures, int32_t sizeLimit) {
    NameLineTally tally(captures);
    AdmittedEntries admitted;
    admitted.count = CountAdmittedEntries(captures, sizeLimit, &tally);
    admitted.nameLineBytes = tally.bytes;
    admitted.nameLines = tally.lines;
    return admitted;
}

bool FillFromCaptures(ListingCaptures& captures, int32_t sizeLimit, FILETIME lastWrite, fileInfoW* block,
                      uint32_t capacity, ListingSource* names, AdmittedEntryObserver* recordObserver,
                      bool withFolders) {
    NameLineCollector collector(captures, names, recordObserver);
    FillListing(captures, sizeLimit, lastWrite, block, capacity, &collector, withFolders);
    return !collector.lostSource(names);
}

void CollectNameLines(ListingCaptures& captures, int32_t sizeLimit, ListingSource& names) {
    NameLineCollector collector(captures, &names, nullptr);
    CountAdmittedEntries(captures, sizeLimit, &collector);
}

ResultCode BuildListing(const wchar_t* archivePath, bool withFolders, UniqueLocal& listing,
                        SharedListingSource& source, AdmittedEntryObserver* recordObserver) {
    listing.reset();
    source.reset();
    bool keptWasElsewhere = false;
    const ResultCode built = ListOnce(archivePath, withFolders, true, listing, source, recordObserver, keptWasElsewhere);
    if (!keptWasElsewhere) return built;
    // A file of the same index and state on another volume was probed: this
    // archive is listed afresh.
    return ListOnce(archivePath, withFolders, false, listing, source, recordObserver, keptWasElsewhere);
}

}  // namespace quarn
