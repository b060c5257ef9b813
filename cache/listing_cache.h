// The listings of the sixteen most recently listed archives, by archive path,
// behind one lock, each in its compact form. Callers only ever receive
// records and blocks made from them.
#pragma once

#include <windows.h>

#include <cstdint>

#include "bridge/listing_source.h"
#include "cache/compact_listing.h"
#include "cache/critical_section.h"
#include "plugin/records.h"
#include "plugin/result_code.h"
#include "plugin/text_conversion.h"

namespace quarn {

class ListingCache {
public:
    static constexpr int kSlotCount = 16;

    ListingCache() noexcept = default;
    ~ListingCache();
    ListingCache(const ListingCache&) = delete;
    ListingCache& operator=(const ListingCache&) = delete;

    // Stores `listing` under `archivePath`, with what it was made from when
    // known and whether its records hold their folder parts, evicting the oldest listing once all slots are filled. A path
    // that does not fit a slot is not stored cut short (two such paths could
    // then share a key): its listing is released at once.
    void Add(const wchar_t* archivePath, CompactListingPointer listing, SharedListingSource source = nullptr,
             bool withFolders = false) noexcept;

    // Releases every stored listing and restarts the ring at slot 0.
    void Clear() noexcept;

    // Whole-copy mode (`wholeCopy` not null): a new listing block made from
    // the stored listing; 4 (handle null) when it cannot be allocated. Record mode: the
    // first record that answers the query's name (plugin/entry_query.h),
    // or, for an empty query filename, whose position equals the query's, is
    // copied over `query`, and what the listing was made from into `source`
    // when that is given; 2 when none matches. -1 when the path is not
    // stored with records made under this `withFolders`, with nothing
    // written: a listing made under the other "path" setting is never
    // handed out.
    ResultCode Lookup(const wchar_t* archivePath, HLOCAL* wholeCopy, fileInfoW* query,
                      SharedListingSource* source = nullptr, bool withFolders = false) noexcept;

private:
    // Lets a test hold the lock from a thread of its own.
    friend struct ListingCacheLockForTest;

    struct CacheSlot {
        CompactListingPointer listing;
        SharedListingSource source;
        bool withFolders = false;
        wchar_t archivePath[kPathUnits] = {};
    };

    CriticalSection lock_;
    CacheSlot slots_[kSlotCount];
    int32_t nextSlot_ = 0;
};

// Finds the record a query names (by name, or by position when the
// filename is empty) and copies it over `query`. False when none matches.
bool FindListingRecord(HLOCAL listing, fileInfoW& query);

// The one cache of the module, built before the first export call and torn
// down at unload.
extern ListingCache listingCache;

}  // namespace quarn
