#include "bridge/listing_block.h"

#include <cstdint>
#include <cstring>

#include "plugin/records.h"

namespace quarn {
namespace {

// Smaller than any page the system uses: one write in each is enough.
constexpr size_t kTouchStride = 4096;

// The bytes of `records` records and the terminator, or 0 when that many do
// not fit the address space.
size_t BlockBytes(size_t records) {
    if (records >= SIZE_MAX / sizeof(fileInfoW) - 1) return 0;
    return (records + 1) * sizeof(fileInfoW);
}

}  // namespace

void ListingBlock::Prepare(size_t records) noexcept {
    prepared_.reset();
    capacity_ = 0;
    const size_t bytes = BlockBytes(records);
    if (bytes == 0) return;
    prepared_.reset(AllocateLocal(LMEM_FIXED | LMEM_ZEROINIT, bytes));
    if (!prepared_) return;
    volatile char* const start = static_cast<char*>(prepared_.get());
    for (size_t offset = 0; offset < bytes; offset += kTouchStride) start[offset] = 0;
    capacity_ = records;
}

bool ListingBlock::CutTo(size_t records, size_t bytes) noexcept {
    // Without LMEM_MOVEABLE a fixed block is only ever cut where it lies.
    return prepared_ && records <= capacity_ &&
           (records == capacity_ || ::LocalReAlloc(prepared_.get(), bytes, 0) == prepared_.get());
}

UniqueLocal ListingBlock::Take(size_t records) noexcept {
    const size_t bytes = BlockBytes(records);
    if (bytes == 0) return UniqueLocal();
    const bool cut = CutTo(records, bytes);
    capacity_ = 0;
    if (cut) return std::move(prepared_);
    prepared_.reset();
    return UniqueLocal(AllocateLocal(LMEM_FIXED | LMEM_ZEROINIT, bytes));
}

UniqueLocal ListingBlock::TakeFilled(size_t records) noexcept {
    const size_t bytes = BlockBytes(records);
    if (bytes == 0 || !prepared_ || records > capacity_) return UniqueLocal();
    const bool cut = CutTo(records, bytes);
    capacity_ = 0;
    if (cut) return std::move(prepared_);
    UniqueLocal copy(AllocateLocal(LMEM_FIXED, bytes));
    if (copy) std::memcpy(copy.get(), prepared_.get(), bytes);
    prepared_.reset();
    return copy;
}

}  // namespace quarn
