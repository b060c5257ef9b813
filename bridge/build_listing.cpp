#include "bridge/build_listing.h"

#include <cstdint>
#include <new>

#include "bridge/listing_captures.h"
#include "bridge/support_probe.h"
#include "plugin/system_calls.h"

namespace quarn {
namespace {

// The archive's own last-write time, which every record carries, and, from
// the same open, its identity when that can be read (`identityRead`).
bool ReadListedArchive(const wchar_t* archivePath, FILETIME& lastWrite, ArchiveIdentity& identity,
                       bool& identityRead) {
    UniqueFile archive(System().createFile(archivePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                     nullptr));
    if (!archive || !::GetFileTime(archive.get(), nullptr, nullptr, &lastWrite)) return false;
    identityRead = ReadArchiveIdentity(archive.get(), identity);
    return true;
}

// First pass: what the admitted name lines will take.
class NameLineTally : public AdmittedEntryObserver {
public:
    explicit NameLineTally(const ListingCaptures& captures) : captures_(captures) {}
    void Admitted(std::wstring_view, const fileInfoW*) override { bytes += captures_.LastNameLineBytes().size(); }
    size_t bytes = 0;

private:
    const ListingCaptures& captures_;
};

// Second pass: the admitted name lines, as printed, into the source (when
// there is one), and every filled record on to `next` (when given).
class NameLineCollector : public AdmittedEntryObserver {
public:
    NameLineCollector(const ListingCaptures& captures, ListingSource* source, AdmittedEntryObserver* next)
        : captures_(captures), source_(source), next_(next) {}
    void Admitted(std::wstring_view nameLine, const fileInfoW* record) override {
        if (source_ != nullptr) source_->AddNameLine(captures_.LastNameLineBytes());
        if (next_ != nullptr) next_->Admitted(nameLine, record);
    }

private:
    const ListingCaptures& captures_;
    ListingSource* source_;
    AdmittedEntryObserver* next_;
};

// The source for the name lines, or null when there is no memory for it:
// keeping it only saves runs, so the listing goes on without.
std::shared_ptr<ListingSource> MakeSource(const ListingRun& run, const ArchiveIdentity& identity, uint32_t count,
                                          size_t bytes) {
    try {
        auto source = std::make_shared<ListingSource>(run.toolPath(), run.sizeLimit(), identity);
        source->Reserve(count, bytes);
        return source;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

AdmittedEntries CountCapturedEntries(ListingCaptures& captures, int32_t sizeLimit) {
    NameLineTally tally(captures);
    AdmittedEntries admitted;
    admitted.count = CountAdmittedEntries(captures, sizeLimit, &tally);
    admitted.nameLineBytes = tally.bytes;
    return admitted;
}

void FillFromCaptures(ListingCaptures& captures, int32_t sizeLimit, FILETIME lastWrite, fileInfoW* block,
                      uint32_t capacity, ListingSource* names, AdmittedEntryObserver* recordObserver) {
    NameLineCollector collector(captures, names, recordObserver);
    FillListing(captures, sizeLimit, lastWrite, block, capacity, &collector);
}

ResultCode BuildListing(const wchar_t* archivePath, UniqueLocal& listing, SharedListingSource& source,
                        AdmittedEntryObserver* recordObserver) {
    listing.reset();
    source.reset();
    // Read before the first run: a file replaced while the tool lists it
    // shows up as a different identity at the end.
    ArchiveIdentity before;
    const bool identityBefore = archivePath != nullptr && ReadArchiveIdentity(archivePath, before);

    ListingRun run;
    const ResultCode support = ProbeArchive(archivePath, run);
    if (support != Success) return support;
    ListingCaptures& captures = run.captures();
    const ToolCommandPaths& command = run.toolCommand();
    if (captures.RunNames(command.tool.c_str(), command.archive.c_str()) != ToolRun::Ended || !captures.Open() ||
        captures.readNothing()) {
        return ReadError;
    }

    const AdmittedEntries admitted = CountCapturedEntries(captures, run.sizeLimit());
    const uint32_t count = admitted.count;
    if (captures.ReadFailed()) return ReadError;  // a cut listing is no listing
    if (count >= SIZE_MAX / sizeof(fileInfoW)) return OutOfMemory;  // the size would wrap
    UniqueLocal block(AllocateLocal(LMEM_FIXED | LMEM_ZEROINIT, (static_cast<SIZE_T>(count) + 1) * sizeof(fileInfoW)));
    if (!block) return OutOfMemory;

    FILETIME lastWrite;
    ArchiveIdentity identity;
    bool identityAfter = false;
    if (!ReadListedArchive(archivePath, lastWrite, identity, identityAfter)) return ReadError;
    if (!captures.Rewind()) return ReadError;
    std::shared_ptr<ListingSource> names;
    if (identityBefore && identityAfter && before == identity) {
        names = MakeSource(run, identity, count, admitted.nameLineBytes);
    }
    FillFromCaptures(captures, run.sizeLimit(), lastWrite, static_cast<fileInfoW*>(block.get()), count, names.get(),
                     recordObserver);
    if (captures.ReadFailed()) return ReadError;
    listing = std::move(block);
    source = std::move(names);
    return Success;
}

}  // namespace quarn
