#include "plugin/query_archive.h"

#include "bridge/build_listing.h"
#include "cache/listing_cache.h"
#include "plugin/local_memory.h"
#include "plugin/system_calls.h"
#include "plugin/text_conversion.h"
#include "plugin/unique_handles.h"

namespace quarn {
namespace {

constexpr DWORD kHeadBytes = 8;

// Shows that the file can be read at `offset` and holds eight bytes from
// there on; the bytes themselves are not examined.
ResultCode CheckHead(const wchar_t* archivePath, LONG_PTR offset) {
    UniqueFile archive(System().createFile(archivePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                     nullptr));
    if (!archive) return ReadError;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER reached;
    if (!::SetFilePointerEx(archive.get(), distance, &reached, FILE_BEGIN) || reached.QuadPart != offset) {
        return ReadError;
    }
    unsigned char head[kHeadBytes];
    DWORD read = 0;
    if (!System().readFile(archive.get(), head, kHeadBytes, &read, nullptr)) return ReadError;
    return read < kHeadBytes ? UnsupportedFormat : Success;
}

}  // namespace

ResultCode QueryArchive(const wchar_t* archivePath, LONG_PTR offset, bool withFolders, HLOCAL* wholeCopy,
                        fileInfoW* query, SharedListingSource* source) {
    if (archivePath == nullptr || !FitsUnits(archivePath, kPathUnits)) return ReadError;
    ResultCode cached = listingCache.Lookup(archivePath, wholeCopy, query, source, withFolders);
    if (cached != NotImplemented) return cached;

    ResultCode head = CheckHead(archivePath, offset);
    if (head != Success) return head;

    // The probe's verbose run is the listing's verbose run too.
    // The host is handed the block the listing was built in; the cache keeps
    // a compact form of its own, taken down while the block is filled.
    UniqueLocal listing;
    SharedListingSource madeFrom;
    CompactListingCollector compact;
    ResultCode built = BuildListing(archivePath, withFolders, listing, madeFrom, &compact);
    if (built != Success) return built;
    CompactListingPointer kept = compact.Take();
    ResultCode outcome = Success;
    if (wholeCopy != nullptr) {
        *wholeCopy = listing.release();
    } else if (query == nullptr || !FindListingRecord(listing.get(), *query)) {
        outcome = NotImplemented;
    } else if (source != nullptr) {
        *source = madeFrom;
    }
    listingCache.Add(archivePath, std::move(kept), std::move(madeFrom), withFolders);
    return outcome;
}

}  // namespace quarn
