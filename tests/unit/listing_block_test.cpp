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

// Filled in place while the name listing runs, the block keeps every record
// filled when it is cut down to them, and its terminator stays zero.
TEST(ListingBlock, FilledInPlaceKeepsItsRecordsWhenCutDown) {
    const struct {
        const char* what;
        size_t prepared;
        size_t filled;
        bool given;
    } cases[] = {
        {"all of its room filled", 3, 3, true},
        {"some of it (folders and empty files in the verbose listing)", 5000, 1200, true},
        {"none", 40, 0, true},
        {"more than its room", 2, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListingBlock block;
        block.Prepare(c.prepared);
        ASSERT_TRUE(block.ready());
        ASSERT_EQ(c.prepared, block.capacity());
        for (size_t i = 0; i < c.filled && i < c.prepared; ++i) {
            block.records()[i].position = i;
            block.records()[i].filename[0] = L'a' + static_cast<wchar_t>(i % 26);
        }
        UniqueLocal taken = block.TakeFilled(c.filled);
        ASSERT_EQ(c.given, taken.valid());
        if (!c.given) continue;
        EXPECT_EQ((c.filled + 1) * sizeof(fileInfoW), ::LocalSize(taken.get()));
        const auto* records = static_cast<const fileInfoW*>(taken.get());
        for (size_t i = 0; i < c.filled; ++i) {
            EXPECT_EQ(i, records[i].position);
            EXPECT_EQ(L'a' + static_cast<wchar_t>(i % 26), records[i].filename[0]);
        }
        EXPECT_TRUE(AllZero(const_cast<fileInfoW*>(&records[c.filled]), sizeof(fileInfoW)));
    }
    ListingBlock none;
    EXPECT_FALSE(none.TakeFilled(0)) << "nothing was made ready";
}

TEST(ListingBlock, AskedForMoreThanMemoryCanHoldGivesNothing) {
    ListingBlock block;
    block.Prepare(SIZE_MAX / sizeof(fileInfoW));
    EXPECT_FALSE(block.Take(SIZE_MAX / sizeof(fileInfoW)));
}

}  // namespace
}  // namespace quarn
