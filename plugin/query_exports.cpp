// The listing of an archive, and the record of one entry by name.
#include <cstring>

#include "bridge/settings.h"
#include "cache/listing_cache.h"
#include "plugin/entry_query.h"
#include "plugin/exports.h"
#include "plugin/local_memory.h"
#include "plugin/query_archive.h"
#include "plugin/text_conversion.h"

namespace quarn {
namespace {

// The narrow listing that replaces a wide copy in the host's variable.
ResultCode NarrowListingFromWide(HLOCAL& listing) {
    // The wide block is owned here at once and the host's variable cleared, so that on any early
    // return the wide block is freed and the host holds null rather than a freed pointer.
    UniqueLocal wide(listing);
    listing = nullptr;
    const auto* records = static_cast<const fileInfoW*>(wide.get());
    // Counting stops at the terminating record or at the block's LocalSize, whichever comes first:
    // a 64-bit block of 3 × 848 bytes whose third record starts with a zero byte gives 2.
    const size_t count = CountListingRecords(records, ::LocalSize(wide.get()));
    // One record more than the count, for the zeroed record that ends the narrow listing.
    UniqueLocal narrow(AllocateLocal(LMEM_FIXED, (count + 1) * sizeof(fileInfo)));
    if (!narrow) return OutOfMemory;
    auto* out = static_cast<fileInfo*>(narrow.get());
    for (size_t i = 0; i < count; ++i) NarrowRecordFromWide(records[i], out[i]);
    std::memset(&out[count], 0, sizeof out[count]);
    // The host's variable receives the narrow block only once it is complete.
    listing = narrow.release();
    return Success;
}

}  // namespace
}  // namespace quarn

using namespace quarn;

// The flag and the variable are checked before the cache is touched; either failing answers
// NotImplemented.
int WINAPI GetArchiveInfoW(LPCWSTR buf, LONG_PTR len, unsigned int flag, HLOCAL* lphInf) noexcept {
    if (!AsksForFileInput(flag)) return NotImplemented;
    if (lphInf == nullptr) return NotImplemented;
    return Guarded(OutOfMemory, [&] {
        // The cache is cleared before the query, so the lookup inside QueryArchive meets a cleared
        // cache.
        listingCache.Clear();
        *lphInf = nullptr;
        return static_cast<int>(QueryArchive(buf, len, ReadFolderSetting(), lphInf, nullptr));
    });
}

int WINAPI GetArchiveInfo(LPCSTR buf, LONG_PTR len, unsigned int flag, HLOCAL* lphInf) noexcept {
    if (!AsksForFileInput(flag)) return NotImplemented;
    if (lphInf == nullptr) return NotImplemented;
    return Guarded(OutOfMemory, [&] {
        listingCache.Clear();
        *lphInf = nullptr;
        wchar_t path[kPathUnits];
        // A path that does not convert into kPathUnits units answers ReadError.
        if (!WideFromNarrow(buf, path, kPathUnits)) return static_cast<int>(ReadError);
        ResultCode result = QueryArchive(path, len, ReadFolderSetting(), lphInf, nullptr);
        if (result != Success) return static_cast<int>(result);
        // QueryArchive built the wide listing in `*lphInf`; here the narrow one replaces it, and
        // on OutOfMemory the variable is left null.
        return static_cast<int>(NarrowListingFromWide(*lphInf));
    });
}

int WINAPI GetFileInfoW(LPCWSTR buf, LONG_PTR len, LPCWSTR filename, unsigned int flag,
                        fileInfoW* lpInfo) noexcept {
    if (!AsksForFileInput(flag)) return NotImplemented;
    if (lpInfo == nullptr) return NotImplemented;
    return Guarded(OutOfMemory, [&] {
        listingCache.Clear();
        // Read once, so that the query name and the listing's path fields follow the same setting.
        const bool withFolders = ReadFolderSetting();
        fileInfoW query{};
        // The host's position is carried into the query, which is searched by position when its
        // filename is empty.
        query.position = lpInfo->position;
        // A name that cannot be set answers NotImplemented with the host's record untouched.
        if (!SetQueryName(query, filename, withFolders)) return static_cast<int>(NotImplemented);
        // Without folders the host's record takes the name asked for before
        // the search, as it always has; with them it changes only on success.
        if (!withFolders) ::lstrcpyW(lpInfo->filename, filename);
        ResultCode result = QueryArchive(buf, len, withFolders, nullptr, &query);
        // The whole record, path included, reaches the host only on Success.
        if (result == Success) std::memcpy(lpInfo, &query, sizeof query);
        return static_cast<int>(result);
    });
}

int WINAPI GetFileInfo(LPCSTR buf, LONG_PTR len, LPCSTR filename, unsigned int flag, fileInfo* lpInfo) noexcept {
    if (!AsksForFileInput(flag)) return NotImplemented;
    if (lpInfo == nullptr) return NotImplemented;
    return Guarded(OutOfMemory, [&] {
        wchar_t path[kPathUnits];
        wchar_t name[kPathUnits];
        bool converted = WideFromNarrow(buf, path, kPathUnits);
        // The name is converted first, so both conversions always run whatever the path's outcome.
        converted = WideFromNarrow(filename, name, kPathUnits) && converted;
        // Cleared after conversion and before any return, so every call past the flag checks
        // clears the cache.
        listingCache.Clear();
        // A failed path conversion leaves `path` empty and answers ReadError; an empty path with a
        // bad name does too; otherwise a bad name answers NotImplemented.
        if (!converted) return static_cast<int>(path[0] == L'\0' ? ReadError : NotImplemented);
        fileInfoW query{};
        query.position = lpInfo->position;
        const bool withFolders = ReadFolderSetting();
        if (!SetQueryName(query, name, withFolders)) return static_cast<int>(NotImplemented);
        ResultCode result = QueryArchive(path, len, withFolders, nullptr, &query);
        // The narrow record is filled only on Success; otherwise the host's record is untouched.
        if (result == Success) NarrowRecordFromWide(query, *lpInfo);
        return static_cast<int>(result);
    });
}
