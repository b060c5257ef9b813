/*
 * Keeps the listings of recently listed archives in a ring of sixteen slots behind one lock, so a
 * later query on the same archive path can be answered without listing it again. Add writes the
 * slot at nextSlot_ and advances it, overwriting the oldest once the ring is full. Lookup walks
 * back from the newest slot and either makes a whole listing block or fills one record through its
 * compact listing. Clear empties every slot and restarts the ring. FindListingRecord applies the
 * same query rule to a plain listing block.
 */
#include "cache/listing_cache.h"

#include <cstring>

#include "plugin/entry_query.h"
#include "plugin/local_memory.h"

namespace quarn {

ListingCache listingCache;

bool FindListingRecord(HLOCAL listing, fileInfoW& query) {
    const auto* records = static_cast<const fileInfoW*>(listing);
    // The record count is derived from the block's allocated size, so `listing` must be a local
    // memory handle.
    const size_t count = CountListingRecords(records, ::LocalSize(listing));
    // An empty query filename selects position mode, where only `position` is compared.
    const bool byName = query.filename[0] != L'\0';
    for (size_t i = 0; i < count; ++i) {
        const fileInfoW& record = records[i];
        bool match = byName ? AnswersQueryName(query, FieldText(record.path), FieldText(record.filename))
                            : record.position == query.position;
        if (match) {
            // The whole matching record overwrites the query, including its name and position, and
            // only the first match is copied.
            std::memcpy(&query, &record, sizeof query);
            return true;
        }
    }
    return false;
}

ListingCache::~ListingCache() = default;

void ListingCache::Add(const wchar_t* archivePath, CompactListingPointer listing, SharedListingSource source,
                       bool withFolders) noexcept {
    if (listing == nullptr) return;
    if (archivePath == nullptr || !FitsUnits(archivePath, kPathUnits)) return;
    // The listing it replaces is released after the lock is let go.
    CompactListingPointer evicted;
    SharedListingSource evictedSource;
    CriticalSectionGuard guard(lock_);
    CacheSlot& slot = slots_[nextSlot_];
    evicted = std::move(slot.listing);
    evictedSource = std::move(slot.source);
    slot.listing = std::move(listing);
    slot.source = std::move(source);
    slot.withFolders = withFolders;
    ::lstrcpyW(slot.archivePath, archivePath);
    // Advancing modulo the slot count makes the ring wrap, for example from 15 back to 0, so the
    // next Add evicts the oldest listing.
    nextSlot_ = (nextSlot_ + 1) % kSlotCount;
}

void ListingCache::Clear() noexcept {
    // Released after the lock is let go: other threads' lookups need not
    // wait for a large listing's memory to be given back.
    CompactListingPointer released[kSlotCount];
    SharedListingSource releasedSources[kSlotCount];
    CriticalSectionGuard guard(lock_);
    for (int i = 0; i < kSlotCount; ++i) {
        released[i] = std::move(slots_[i].listing);
        releasedSources[i] = std::move(slots_[i].source);
    }
    // Resetting to 0 keeps the filled slots a run that ends just before nextSlot_, which is what
    // Lookup's early stop relies on.
    nextSlot_ = 0;
}

ResultCode ListingCache::Lookup(const wchar_t* archivePath, HLOCAL* wholeCopy, fileInfoW* query,
                                SharedListingSource* source, bool withFolders) noexcept {
    if (archivePath == nullptr) return NotImplemented;
    CriticalSectionGuard guard(lock_);
    int32_t index = nextSlot_;
    for (int visited = 0; visited < kSlotCount; ++visited) {
        // Adding kSlotCount before the modulo keeps the index non-negative, for example (0 + 16 -
        // 1) % 16 = 15. The walk goes newest first, so if one path appears twice, its latest
        // listing answers.
        index = (index + kSlotCount - 1) % kSlotCount;
        const CacheSlot& slot = slots_[index];
        if (slot.listing == nullptr) break;  // the run of filled slots ends here
        if (::lstrcmpiW(slot.archivePath, archivePath) != 0) continue;
        // Its records' path fields were filled under the other setting.
        if (slot.withFolders != withFolders) continue;
        // Whole-copy mode takes precedence, and `query` and `source` are then left untouched.
        if (wholeCopy != nullptr) {
            *wholeCopy = slot.listing->MakeBlock();
            return *wholeCopy != nullptr ? Success : OutOfMemory;
        }
        if (query == nullptr) return UnsupportedFormat;
        if (!slot.listing->FindRecord(*query)) return UnsupportedFormat;
        // `source` is written only when a record is found.
        if (source != nullptr) *source = slot.source;
        return Success;
    }
    return NotImplemented;
}

}  // namespace quarn
