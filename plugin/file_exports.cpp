// The content of one entry, into a memory block or a new file in the host's
// folder.
#include "bridge/entry_names.h"
#include "bridge/settings.h"
#include "bridge/extract_entry.h"
#include "bridge/work_directory.h"
#include "plugin/exports.h"
#include "plugin/local_memory.h"
#include "plugin/query_archive.h"
#include "plugin/system_calls.h"
#include "plugin/text_conversion.h"

namespace quarn {
namespace {

// Writes the block into a new file. A block whose size is not the record's
// (an archive that changed since it was listed) is refused before the file
// is made: the file is never cut to the record's size nor padded to it. A
// file that cannot be written whole is removed again, so a failure is never
// reported as success.
ResultCode WriteNewFile(const wchar_t* path, HLOCAL block, ULONG_PTR filesize) {
    const SIZE_T blockBytes = ::LocalSize(block);
    if (blockBytes != filesize || blockBytes > MAXDWORD) return ReadError;
    UniqueFile file(System().createFile(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return WriteError;
    const DWORD bytes = static_cast<DWORD>(blockBytes);
    DWORD written = 0;
    bool whole = bytes == 0 || (System().writeFile(file.get(), block, bytes, &written, nullptr) && written == bytes);
    file.reset();
    if (!whole) {
        System().deleteFile(path);
        return WriteError;
    }
    return Success;
}

// File output: `dest` joined with the bare filename. Names that would leave
// `dest` (they come from the archive) are refused before anything runs.
ResultCode DeliverToFolder(const wchar_t* src, const wchar_t* dest, const fileInfoW& record,
                           const ListingSource* source) {
    wchar_t path[kPathUnits];
    if (dest == nullptr || !IsPlainFileName(record.filename) || !JoinPath(dest, record.filename, path)) {
        return WriteError;
    }
    HLOCAL content = nullptr;
    ResultCode result = ExtractEntry(src, &content, record, source);
    if (result != Success) return result;
    UniqueLocal block(content);
    return WriteNewFile(path, block.get(), record.filesize);
}

// Listings count their entries in 32 bits. A 64-bit host's position beyond
// them (or negative) names no entry: it must never wrap round to one that
// exists.
bool IsListingPosition(ULONG_PTR position) {
#ifdef _WIN64
    return position <= UINT32_MAX;
#else
    (void)position;
    return true;
#endif
}

ResultCode RetrieveEntry(const wchar_t* src, LONG_PTR len, void* dest, unsigned int flag) {
    const ULONG_PTR position = static_cast<ULONG_PTR>(len);
    if (!IsListingPosition(position)) return NotImplemented;
    fileInfoW record{};
    record.position = position;
    // The listing's name lines come along, so that an unchanged archive needs
    // no listing for the extraction.
    SharedListingSource source;
    ResultCode found = QueryArchive(src, 0, ReadFolderSetting(), nullptr, &record, &source);
    if (found != Success) return found;
    if ((flag & OutputToMemory) == 0) {
        return DeliverToFolder(src, static_cast<const wchar_t*>(dest), record, source.get());
    }
    if (dest == nullptr) return NotImplemented;
    return ExtractEntry(src, static_cast<HLOCAL*>(dest), record, source.get());
}

}  // namespace
}  // namespace quarn

using namespace quarn;

int WINAPI GetFileW(LPCWSTR src, LONG_PTR len, LPWSTR dest, unsigned int flag, SusieProgressCallback, LONG_PTR) noexcept {
    if (!AsksForFileInput(flag)) return NotImplemented;
    return Guarded(OutOfMemory, [&] { return static_cast<int>(RetrieveEntry(src, len, dest, flag)); });
}

int WINAPI GetFile(LPCSTR src, LONG_PTR len, LPSTR dest, unsigned int flag, SusieProgressCallback, LONG_PTR) noexcept {
    if (!AsksForFileInput(flag)) return NotImplemented;
    return Guarded(OutOfMemory, [&] {
        wchar_t path[kPathUnits];
        if (!WideFromNarrow(src, path, kPathUnits)) return static_cast<int>(ReadError);
        if (flag & OutputToMemory) return static_cast<int>(RetrieveEntry(path, len, dest, flag));
        // For file output `dest` is a folder in the host's code page.
        wchar_t folder[kPathUnits];
        if (!WideFromNarrow(dest, folder, kPathUnits)) return static_cast<int>(WriteError);
        return static_cast<int>(RetrieveEntry(path, len, folder, flag));
    });
}
