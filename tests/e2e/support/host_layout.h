// Where a host finds each field of a record: its own table, written from the
// interface rather than from the plug-in's structures, so that a layout
// fault in the plug-in cannot hide behind a shared definition.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quarn::e2e {

struct RecordLayout {
    size_t size;  // also the step from one record of a listing to the next
    size_t numberBytes;  // position, compsize, filesize and timestamp
    size_t position;
    size_t compsize;
    size_t filesize;
    size_t timestamp;
    size_t path;
    size_t filename;
    size_t crc;
    size_t padding;  // to the end of the record
    size_t textUnitBytes;
};

// 32-bit hosts read 32-bit numbers; 64-bit hosts read 64-bit ones and four
// bytes of padding after crc.
constexpr RecordLayout kWide32 = {828, 4, 8, 12, 16, 20, 24, 424, 824, 828, 2};
constexpr RecordLayout kNarrow32 = {428, 4, 8, 12, 16, 20, 24, 224, 424, 428, 1};
constexpr RecordLayout kWide64 = {848, 8, 8, 16, 24, 32, 40, 440, 840, 844, 2};
constexpr RecordLayout kNarrow64 = {448, 8, 8, 16, 24, 32, 40, 240, 440, 444, 1};

// The layouts a host of this test's own width reads.
constexpr bool kHost64 = sizeof(void*) == 8;
constexpr RecordLayout kHostWide = kHost64 ? kWide64 : kWide32;
constexpr RecordLayout kHostNarrow = kHost64 ? kNarrow64 : kNarrow32;

// A little-endian number of `bytes` bytes at `at`.
inline uint64_t NumberAt(const unsigned char* at, size_t bytes) {
    uint64_t value = 0;
    for (size_t i = bytes; i-- > 0;) value = value << 8 | at[i];
    return value;
}

}  // namespace quarn::e2e
