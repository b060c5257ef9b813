#include "bridge/build_listing.h"

#include <cstdint>
#include <new>

#include "bridge/listing_block.h"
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
// one), and every filled record on to `next` (when given).
class NameLineCollector : public AdmittedEntryObserver {
public:
    NameLineCollector(const ListingCaptures& captures, ListingSource* source, AdmittedEntryObserver* next)
        : captures_(captures), source_(source), next_(next) {}
    void Listed(std::wstring_view nameLine, int32_t size) override {
        if (source_ != nullptr) source_->AddNameLine(captures_.LastNameLineBytes(), size);
        if (next_ != nullptr) next_->Listed(nameLine, size);
    }
    void Admitted(std::wstring_view nameLine, const fileInfoW* record) override {
        if (source_ != nullptr) source_->AdmitLast();
        if (next_ != nullptr) next_->Admitted(nameLine, record);
    }

private:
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

}  // namespace

AdmittedEntries CountCapturedEntries(ListingCaptures& captures, int32_t sizeLimit) {
    NameLineTally tally(captures);
    AdmittedEntries admitted;
    admitted.count = CountAdmittedEntries(captures, sizeLimit, &tally);
    admitted.nameLineBytes = tally.bytes;
    admitted.nameLines = tally.lines;
    return admitted;
}

void FillFromCaptures(ListingCaptures& captures, int32_t sizeLimit, FILETIME lastWrite, fileInfoW* block,
                      uint32_t capacity, ListingSource* names, AdmittedEntryObserver* recordObserver,
                      bool withFolders) {
    NameLineCollector collector(captures, names, recordObserver);
    FillListing(captures, sizeLimit, lastWrite, block, capacity, &collector, withFolders);
}

void CollectNameLines(ListingCaptures& captures, int32_t sizeLimit, ListingSource& names) {
    NameLineCollector collector(captures, &names, nullptr);
    CountAdmittedEntries(captures, sizeLimit, &collector);
}

ResultCode BuildListing(const wchar_t* archivePath, bool withFolders, UniqueLocal& listing,
                        SharedListingSource& source, AdmittedEntryObserver* recordObserver) {
    listing.reset();
    source.reset();
    // Read before the first run: a file replaced while the tool lists it
    // shows up as a different identity at the end.
    ArchiveIdentity before;
    const bool identityBefore = archivePath != nullptr && ReadArchiveIdentity(archivePath, before);

    ListingRun run;
    // The verbose listing of a probe of this unchanged archive just before
    // serves as this listing's own.
    const ResultCode support = ProbeArchive(archivePath, run, identityBefore ? &before : nullptr);
    if (support != Success) return support;
    ListingCaptures& captures = run.captures();
    const ToolCommandPaths& command = run.toolCommand();
    // While the name listing runs, the block is made ready from what the
    // verbose listing already tells: no more entries than its lines.
    ListingBlock prepared;
    const auto prepare = [&captures, &prepared] { prepared.Prepare(captures.VerboseLineCount()); };
    if (captures.RunNames(command.tool.c_str(), command.archive.c_str(), prepare) != ToolRun::Ended ||
        !captures.Open() || captures.readNothing()) {
        return ReadError;
    }

    const AdmittedEntries admitted = CountCapturedEntries(captures, run.sizeLimit());
    const uint32_t count = admitted.count;
    if (captures.ReadFailed()) return ReadError;  // a cut listing is no listing
    UniqueLocal block = prepared.Take(count);
    if (!block) return OutOfMemory;

    FILETIME lastWrite;
    ArchiveIdentity identity;
    bool identityAfter = false;
    if (!ReadListedArchive(archivePath, lastWrite, identity, identityAfter)) return ReadError;
    if (!captures.Rewind()) return ReadError;
    std::shared_ptr<ListingSource> names;
    if (identityBefore && identityAfter && before == identity) {
        names = MakeSource(run, identity, admitted);
    }
    FillFromCaptures(captures, run.sizeLimit(), lastWrite, static_cast<fileInfoW*>(block.get()), count, names.get(),
                     recordObserver, withFolders);
    if (captures.ReadFailed()) return ReadError;
    listing = std::move(block);
    source = std::move(names);
    return Success;
}

}  // namespace quarn
