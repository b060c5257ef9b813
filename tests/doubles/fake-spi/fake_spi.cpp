// A stand-in archive plug-in for spihost's tests: it reads only the first
// bytes of the "archive" and answers with a fixed listing and fixed bytes.
//   "FAKE" ...              two entries, both extractable
//   "FAKE broken" ...       the second entry fails with 3 (data broken)
//   "FAKE unterminated" ... the listing block lacks its terminating record
//   anything else           2 (unknown format)
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "plugin/unique_handles.h"

namespace {

using quarn::UniqueFile;

// Records as 32-bit and 64-bit hosts read them: pointer-sized numbers, and
// four bytes of padding at the end of a 64-bit record.
#pragma pack(push, 1)
struct fileInfoW {
    // Laid out field for field like quarn's own records, so the host under test reads the same
    // bytes.
    unsigned char method[8];
    ULONG_PTR position;
    ULONG_PTR compsize;
    ULONG_PTR filesize;
    ULONG_PTR timestamp;
    wchar_t path[200];
    wchar_t filename[200];
    uint32_t crc;
#ifdef _WIN64
    unsigned char padding[4];
#endif
};

struct fileInfo {
    unsigned char method[8];
    ULONG_PTR position;
    ULONG_PTR compsize;
    ULONG_PTR filesize;
    ULONG_PTR timestamp;
    char path[200];
    char filename[200];
    uint32_t crc;
#ifdef _WIN64
    unsigned char padding[4];
#endif
};
#pragma pack(pop)

// Sizes pinned per build: 848 and 448 bytes in 64 bits, 828 and 428 in 32.
static_assert(sizeof(fileInfoW) == (sizeof(void*) == 8 ? 848 : 828), "wide record");
static_assert(sizeof(fileInfo) == (sizeof(void*) == 8 ? 448 : 428), "narrow record");

// `size` counts the bytes of `bytes`, which may hold a zero, so no string length is taken;
// `position` is what a retrieval must name.
struct FakeEntry {
    uint32_t position;
    int32_t timestamp;
    const wchar_t* filename;
    const char* bytes;
    uint32_t size;
};

// The second entry's bytes include a zero and bytes above 0x7F, so that a
// host treating the block as text would show.
constexpr FakeEntry kEntries[] = {
    {0, 1425427200, L"cover.jpg", "cover bytes", 11},
    {7, 1700000000, L"\x5199\x771F 1.jpg", "\x00\xFF\x80\x7F" "data", 8},  // 写真 1.jpg
};
// Two entries, at positions 0 and 7.
constexpr size_t kEntryCount = sizeof kEntries / sizeof kEntries[0];

// The low three bits name the kind of input; any of them set answers -1, so only file input is
// served.
constexpr uint32_t kInputKindMask = 0x7;
constexpr uint32_t kOutputToMemory = 0x100;

// Six strings for info numbers 0 to 5: two name strings, then two pairs of filter and description.
const wchar_t* const kInfo[] = {
    L"00AM", L"fake archive plug-in", L"*.fake", L"Fake archives", L"*.fak2", L"Fake archives, second kind",
};

enum class Kind { Unknown, Normal, Broken, Unterminated };

// Each test compares at most the given length from offset 4, so "FAKE brokenX" counts as Broken
// and "FAKEX" as Normal; a head shorter than four bytes is Unknown.
Kind KindOfHead(const char* head, size_t size) {
    const std::string text(head, size);
    if (text.compare(0, 4, "FAKE") != 0) return Kind::Unknown;
    if (text.compare(4, 7, " broken") == 0) return Kind::Broken;
    if (text.compare(4, 13, " unterminated") == 0) return Kind::Unterminated;
    return Kind::Normal;
}

// Up to 32 bytes from the handle's current position; a short read is judged on what arrived, a
// failed one is Unknown.
Kind KindOfFile(HANDLE file) {
    char head[32] = {};
    DWORD read = 0;
    if (!::ReadFile(file, head, sizeof head, &read, nullptr)) return Kind::Unknown;
    return KindOfHead(head, read);
}

Kind KindOfPath(const std::wstring& path) {
    // An archive that cannot be opened is Unknown; the handle closes on return.
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    return file ? KindOfFile(file.get()) : Kind::Unknown;
}

// Through the ANSI code page into at most MAX_PATH units.
std::wstring WideFromAnsi(const char* text) {
    wchar_t wide[MAX_PATH] = {};
    ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide, MAX_PATH);
    return wide;
}

// Method "TAR" in UTF-16, path empty, crc zero; lstrcpynW keeps at most 199 units of the name and
// a terminator.
void FillWide(const FakeEntry& entry, fileInfoW& record) {
    std::memset(&record, 0, sizeof record);
    const unsigned char method[8] = {'T', 0, 'A', 0, 'R', 0, 0, 0};
    std::memcpy(record.method, method, sizeof method);
    record.position = entry.position;
    record.compsize = entry.size;
    record.filesize = entry.size;
    record.timestamp = entry.timestamp;
    ::lstrcpynW(record.filename, entry.filename, 200);
}

// Method "TAR" then zeros; the name takes at most 199 bytes, and the zeroed last byte of the field
// stays its terminator.
void FillNarrow(const FakeEntry& entry, fileInfo& record) {
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.method, "TAR", 3);
    record.position = entry.position;
    record.compsize = entry.size;
    record.filesize = entry.size;
    record.timestamp = entry.timestamp;
    ::WideCharToMultiByte(CP_ACP, 0, entry.filename, -1, record.filename, 199, nullptr, nullptr);
}

// Unknown answers 2 before anything is allocated, so the host's variable stays as it was; a failed
// allocation answers 4.
template <typename Record, typename Fill>
int MakeListing(Kind kind, HLOCAL* listing, Fill fill) {
    if (kind == Kind::Unknown) return 2;
    // An unterminated block ends right after the last record.
    const size_t records = kind == Kind::Unterminated ? kEntryCount : kEntryCount + 1;
    HLOCAL block = ::LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, records * sizeof(Record));
    if (block == nullptr) return 4;
    Record* out = static_cast<Record*>(block);
    for (size_t i = 0; i < kEntryCount; ++i) fill(kEntries[i], out[i]);
    *listing = block;
    return 0;
}

// Null for any position but 0 and 7.
const FakeEntry* FindEntry(LONG_PTR position) {
    for (const FakeEntry& entry : kEntries) {
        if (static_cast<LONG_PTR>(entry.position) == position) return &entry;
    }
    return nullptr;
}

// The callback is called as (0, 1) and then (1, 1); a nonzero answer to either makes the result 1,
// and a null callback never does.
int ReportProgress(FARPROC progress, LONG_PTR data) {
    using Callback = int(WINAPI*)(int, int, LONG_PTR);
    if (progress == nullptr) return 0;
    Callback callback = reinterpret_cast<Callback>(reinterpret_cast<void*>(progress));
    if (callback(0, 1, data) != 0 || callback(1, 1, data) != 0) return 1;
    return 0;
}

// `destination` is an HLOCAL* for memory output, else the folder to write
// into, already joined with the entry's name by the caller.
int DeliverEntry(Kind kind, LONG_PTR position, unsigned flag, void* destination, const std::wstring& filePath,
                 FARPROC progress, LONG_PTR data) {
    // The order of the checks fixes precedence: input kind -1, unknown archive 2, unknown position
    // -1, the broken entry 3, a cancel 1.
    if ((flag & kInputKindMask) != 0) return -1;
    if (kind == Kind::Unknown) return 2;
    const FakeEntry* entry = FindEntry(position);
    if (entry == nullptr) return -1;
    if (kind == Kind::Broken && entry->position == 7) return 3;
    if (ReportProgress(progress, data) != 0) return 1;

    // For memory output the destination is written as an HLOCAL*.
    if ((flag & kOutputToMemory) != 0) {
        // Movable, so that the host has to lock it to read it.
        HLOCAL block = ::LocalAlloc(LMEM_MOVEABLE, entry->size);
        if (block == nullptr) return 4;
        void* bytes = ::LocalLock(block);
        std::memcpy(bytes, entry->bytes, entry->size);
        ::LocalUnlock(block);
        *static_cast<HLOCAL*>(destination) = block;
        return 0;
    }
    // CREATE_ALWAYS replaces an existing file; a failed create or a short write answers 9.
    UniqueFile file(::CreateFileW(filePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file) return 9;
    DWORD written = 0;
    if (!::WriteFile(file.get(), entry->bytes, entry->size, &written, nullptr) || written != entry->size) return 9;
    return 0;
}

// An unknown position gives an empty path, which DeliverEntry never opens because it answers -1
// first.
std::wstring EntryFilePath(const std::wstring& folder, LONG_PTR position) {
    const FakeEntry* entry = FindEntry(position);
    return entry == nullptr ? std::wstring() : folder + L"\\" + entry->filename;
}

}  // namespace

extern "C" {

int WINAPI GetPluginInfoW(int infono, LPWSTR buf, int buflen) {
    // lstrcpynW keeps at most buflen - 1 units and a terminator; the answer is the length written.
    if (infono < 0 || infono >= 6 || buf == nullptr || buflen <= 0) return 0;
    ::lstrcpynW(buf, kInfo[infono], buflen);
    return ::lstrlenW(buf);
}

int WINAPI GetPluginInfo(int infono, LPSTR buf, int buflen) {
    if (infono < 0 || infono >= 6 || buf == nullptr || buflen <= 0) return 0;
    // The count includes the terminator, so "00AM" into 10 bytes converts 5 and answers 4; a
    // buffer too small makes the conversion fail and the answer 0.
    const int bytes = ::WideCharToMultiByte(CP_ACP, 0, kInfo[infono], -1, buf, buflen, nullptr, nullptr);
    buf[buflen - 1] = '\0';
    return bytes > 0 ? bytes - 1 : 0;
}

int WINAPI IsSupportedW(LPCWSTR, DWORD_PTR dw) {
    // A value with nothing above its low 16 bits is read as a handle from its current position;
    // any other is read as the address of 2048 bytes of the file's head.
    if ((dw >> 16) == 0) return KindOfFile(reinterpret_cast<HANDLE>(dw)) != Kind::Unknown ? 1 : 0;
    return KindOfHead(reinterpret_cast<const char*>(dw), 2048) != Kind::Unknown ? 1 : 0;
}

// The name is never used, so the narrow form passes none.
int WINAPI IsSupported(LPCSTR, DWORD_PTR dw) { return IsSupportedW(nullptr, dw); }

// The offset is ignored; the archive is read from its start by path.
int WINAPI GetArchiveInfoW(LPCWSTR path, LONG_PTR, unsigned flag, HLOCAL* listing) {
    if ((flag & kInputKindMask) != 0) return -1;
    return MakeListing<fileInfoW>(KindOfPath(path), listing, FillWide);
}

int WINAPI GetArchiveInfo(LPCSTR path, LONG_PTR, unsigned flag, HLOCAL* listing) {
    if ((flag & kInputKindMask) != 0) return -1;
    return MakeListing<fileInfo>(KindOfPath(WideFromAnsi(path)), listing, FillNarrow);
}

// The name is matched case-insensitively; the record's position is not used, and `info` is written
// only on a match.
int WINAPI GetFileInfoW(LPCWSTR path, LONG_PTR, LPCWSTR name, unsigned flag, fileInfoW* info) {
    if ((flag & kInputKindMask) != 0) return -1;
    if (KindOfPath(path) == Kind::Unknown) return 2;
    for (const FakeEntry& entry : kEntries) {
        if (::lstrcmpiW(entry.filename, name) == 0) {
            FillWide(entry, *info);
            return 0;
        }
    }
    return -1;
}

// The name is widened through the ANSI code page before matching.
int WINAPI GetFileInfo(LPCSTR path, LONG_PTR, LPCSTR name, unsigned flag, fileInfo* info) {
    if ((flag & kInputKindMask) != 0) return -1;
    if (KindOfPath(WideFromAnsi(path)) == Kind::Unknown) return 2;
    const std::wstring wideName = WideFromAnsi(name);
    for (const FakeEntry& entry : kEntries) {
        if (::lstrcmpiW(entry.filename, wideName.c_str()) == 0) {
            FillNarrow(entry, *info);
            return 0;
        }
    }
    return -1;
}

int WINAPI GetFileW(LPCWSTR src, LONG_PTR position, LPWSTR dest, unsigned flag,
                                          FARPROC progress, LONG_PTR lData) {
    // A file path is built only for file output; for memory output `dest` itself is passed on as
    // the HLOCAL*.
    const std::wstring filePath = (flag & kOutputToMemory) != 0 ? std::wstring() : EntryFilePath(dest, position);
    return DeliverEntry(KindOfPath(src), position, flag, dest, filePath, progress, lData);
}

int WINAPI GetFile(LPCSTR src, LONG_PTR position, LPSTR dest, unsigned flag,
                                         FARPROC progress, LONG_PTR lData) {
    // Only file output widens `dest`; memory output passes the raw pointer through.
    const std::wstring filePath =
        (flag & kOutputToMemory) != 0 ? std::wstring() : EntryFilePath(WideFromAnsi(dest), position);
    return DeliverEntry(KindOfPath(WideFromAnsi(src)), position, flag, dest, filePath, progress, lData);
}

}  // extern "C"
