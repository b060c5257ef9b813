// The block a listing's records go into, made ready while the name listing
// runs. Its pages are touched then, on the other processor, so that filling
// it afterwards is not slowed by a first touch of each page, which is most
// of the cost of filling a block of tens of megabytes.
#pragma once

#include <cstddef>

#include "plugin/local_memory.h"

namespace quarn {

class ListingBlock {
public:
    // Room for up to `records` records and the terminating one, zeroed,
    // every page touched. Nothing when the memory cannot be had: Take then
    // allocates the block itself.
    void Prepare(size_t records) noexcept;

    // The zeroed block of exactly `records` records and the terminating one:
    // the prepared block cut down in place when it has room, otherwise a new
    // one. Null when there is no memory for it.
    UniqueLocal Take(size_t records) noexcept;

private:
    UniqueLocal prepared_;
    size_t capacity_ = 0;
};

}  // namespace quarn
