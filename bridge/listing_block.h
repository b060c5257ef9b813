// The block a listing's records go into, made ready while the name listing
// runs. Its pages are touched then, on the other processor, so that filling
// it afterwards is not slowed by a first touch of each page, which is most
// of the cost of filling a block of tens of megabytes.
#pragma once

#include <cstddef>

#include "plugin/local_memory.h"
#include "plugin/records.h"

namespace quarn {

class ListingBlock {
public:
    // Room for up to `records` records and the terminating one, zeroed,
    // every page touched. Nothing when the memory cannot be had: Take then
    // allocates the block itself.
    void Prepare(size_t records) noexcept;

    // Whether a block was made ready, how many records it has room for, and
    // the records themselves, to be filled in place.
    bool ready() const { return prepared_.valid(); }
    size_t capacity() const { return capacity_; }
    fileInfoW* records() const { return static_cast<fileInfoW*>(prepared_.get()); }

    // The zeroed block of exactly `records` records and the terminating one:
    // the prepared block cut down in place when it has room, otherwise a new
    // one. Null when there is no memory for it.
    UniqueLocal Take(size_t records) noexcept;

    // The prepared block with its first `records` records filled in place
    // and the rest still zero, cut down to them and the terminator; copied
    // into a new block of that size when it cannot be cut where it lies.
    // Null when none was prepared for that many, or there is no memory for
    // the copy.
    UniqueLocal TakeFilled(size_t records) noexcept;

private:
    // Cuts the prepared block down to `bytes` where it lies.
    bool CutTo(size_t records, size_t bytes) noexcept;

    UniqueLocal prepared_;
    size_t capacity_ = 0;
};

}  // namespace quarn
