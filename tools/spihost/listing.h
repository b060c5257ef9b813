// Listing blocks as the host reads them, and the entries they describe.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarn::spihost {

// The host keeps its own copy of the record layouts rather than the
// plug-in's, so that a layout fault on either side shows up in a listing
// instead of being shared. The numbers are pointer-sized, as 32-bit hosts
// and 64-bit hosts each read them; a 64-bit record ends with four bytes of
// padding.
#pragma pack(push, 1)
struct fileInfoW {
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

#ifdef _WIN64
static_assert(sizeof(fileInfoW) == 848, "wide record as a 64-bit host reads it");
static_assert(sizeof(fileInfo) == 448, "narrow record as a 64-bit host reads it");
#else
static_assert(sizeof(fileInfoW) == 828, "wide record as a 32-bit host reads it");
static_assert(sizeof(fileInfo) == 428, "narrow record as a 32-bit host reads it");
#endif

// One record, its text in UTF-16 whichever export gave it.
struct Entry {
    std::wstring method;
    uint64_t position = 0;
    uint64_t compsize = 0;
    uint64_t filesize = 0;
    // Seconds since 1970, signed: a 32-bit record holds 32 bits of it.
    int64_t timestamp = 0;
    std::wstring path;
    std::wstring filename;
    uint32_t crc = 0;
};

struct Listing {
    std::vector<Entry> entries;
    // False when the block ends before a record with a zero first byte, or
    // ends inside a record.
    bool terminated = false;
};

// Reads the records of a listing block of `blockBytes` bytes, never past
// its end. Narrow text is read in the process's ANSI code page.
Listing ReadWideListing(const void* block, size_t blockBytes);
Listing ReadNarrowListing(const void* block, size_t blockBytes);

}  // namespace quarn::spihost
