// The listing block the host receives is exactly its records and the
// terminating one, zeroed, whether it was made ready during the name
// listing or not: the host counts the records from its size.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "bridge/listing_block.h"
#include "plugin/records.h"

namespace quarn {
namespace {

bool AllZero(HLOCAL block, size_t bytes) {
    const char* const start = static_cast<const char*>(block);
    for (size_t i = 0; i < bytes; ++i) {
        if (start[i] != 0) return false;
    }
    return true;
}

TEST(ListingBlock, HoldsExactlyTheRecordsAndTheTerminator) {
    const struct {
        const char* what;
        bool prepare;
        size_t prepared;
        size_t records;
    } cases[] = {
        {"not made ready", false, 0, 3},
        {"made ready for as many", true, 3, 3},
        {"made ready for more (folders and empty files in the verbose listing)", true, 5000, 1200},
        {"made ready for none, none admitted", true, 0, 0},
        {"made ready for fewer", true, 2, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListingBlock block;
        if (c.prepare) block.Prepare(c.prepared);
        UniqueLocal taken = block.Take(c.records);
        ASSERT_TRUE(taken);
        const size_t bytes = (c.records + 1) * sizeof(fileInfoW);
        EXPECT_EQ(bytes, ::LocalSize(taken.get()));
        EXPECT_TRUE(AllZero(taken.get(), bytes));
        std::memset(taken.get(), 0x5A, bytes);  // the whole block is the caller's to fill
    }
}

TEST(ListingBlock, AskedForMoreThanMemoryCanHoldGivesNothing) {
    ListingBlock block;
    block.Prepare(SIZE_MAX / sizeof(fileInfoW));
    EXPECT_FALSE(block.Take(SIZE_MAX / sizeof(fileInfoW)));
}

}  // namespace
}  // namespace quarn
