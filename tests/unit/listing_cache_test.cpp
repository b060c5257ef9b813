// The listing cache: the ring of sixteen, blocks and records made from the
// compact form byte for byte as the listing was built, record lookups, and
// blocks released exactly once.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cache/listing_cache.h"
#include "plugin/local_memory.h"
#include "tests/support/line_pairs.h"
#include "tests/support/system_call_probe.h"

namespace quarn {
namespace {

using test::SystemCallProbe;

// A listing block of records named `names`, positions counted from 0, as the
// listing parser fills one.
HLOCAL MakeBlock(const std::vector<std::wstring>& names, ULONG_PTR timestamp = 0) {
    HLOCAL block = AllocateLocal(LMEM_FIXED | LMEM_ZEROINIT, (names.size() + 1) * sizeof(fileInfoW));
    auto* records = static_cast<fileInfoW*>(block);
    for (size_t i = 0; i < names.size(); ++i) {
        records[i].method[0] = 'T';
        records[i].method[2] = 'A';
        records[i].method[4] = 'R';
        records[i].position = static_cast<uint32_t>(i);
        records[i].filesize = records[i].compsize = static_cast<uint32_t>(100 + i);
        records[i].timestamp = timestamp;
        std::wcsncpy(records[i].filename, names[i].c_str(), kRecordTextUnits - 1);
    }
    return block;
}

// The cache's form of such a listing.
CompactListingPointer MakeListing(const std::vector<std::wstring>& names) {
    HLOCAL block = MakeBlock(names);
    CompactListingPointer compact = CompactListing::FromRecords(static_cast<fileInfoW*>(block), names.size());
    SystemCallProbe::Free(block);
    return compact;
}

fileInfoW QueryByName(const wchar_t* name) {
    fileInfoW query{};
    std::wcsncpy(query.filename, name, kRecordTextUnits - 1);
    return query;
}

fileInfoW QueryByPosition(uint32_t position) {
    fileInfoW query{};
    query.position = position;
    return query;
}

std::wstring PathOf(int i) { return L"C:\\archives\\a" + std::to_wstring(i) + L".7z"; }

class ListingCacheTest : public ::testing::Test {
protected:
    void TearDown() override {
        cache.Clear();
        EXPECT_EQ(0, memory.LiveBlocks()) << "every stored or copied block is released";
    }

    SystemCallProbe memory;
    ListingCache cache;
};

TEST_F(ListingCacheTest, EmptyCacheKnowsNoPath) {
    HLOCAL copy = reinterpret_cast<HLOCAL>(0x1234);
    EXPECT_EQ(NotImplemented, cache.Lookup(L"C:\\a.7z", &copy, nullptr));
    EXPECT_EQ(reinterpret_cast<HLOCAL>(0x1234), copy) << "nothing written";
    fileInfoW query = QueryByPosition(0);
    EXPECT_EQ(NotImplemented, cache.Lookup(L"C:\\a.7z", nullptr, &query));
}

TEST_F(ListingCacheTest, SeventeenthListingEvictsTheOldest) {
    for (int i = 0; i < 17; ++i) cache.Add(PathOf(i).c_str(), MakeListing({L"x" + std::to_wstring(i)}));
    fileInfoW query = QueryByPosition(0);
    EXPECT_EQ(NotImplemented, cache.Lookup(PathOf(0).c_str(), nullptr, &query));
    for (int i = 1; i < 17; ++i) {
        query = QueryByPosition(0);
        ASSERT_EQ(Success, cache.Lookup(PathOf(i).c_str(), nullptr, &query)) << i;
        EXPECT_EQ(L"x" + std::to_wstring(i), query.filename);
    }
}

TEST_F(ListingCacheTest, RecordLookupHandsOutWhatTheListingWasMadeFromAndItOutlivesTheSlot) {
    auto made = std::make_shared<ListingSource>(L"C:\\tools\\tar.exe", 64 << 20, ArchiveIdentity{});
    made->AddNameLine("photos/", 0);  // a folder's line, kept but not admitted
    made->AddNameLine("photos/a.jpg", 10);
    made->AdmitLast();
    made->AddNameLine("photos/b.jpg", 20);
    made->AdmitLast();
    cache.Add(L"C:\\kept.7z", MakeListing({L"a.jpg", L"b.jpg"}), made);
    cache.Add(L"C:\\bare.7z", MakeListing({L"c.jpg"}));

    const struct {
        const wchar_t* path;
        fileInfoW query;
        ResultCode result;
        const ListingSource* source;
    } cases[] = {
        {L"C:\\kept.7z", QueryByPosition(1), Success, made.get()},
        {L"C:\\kept.7z", QueryByName(L"A.JPG"), Success, made.get()},
        {L"C:\\kept.7z", QueryByPosition(2), UnsupportedFormat, nullptr},
        {L"C:\\bare.7z", QueryByPosition(0), Success, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << &c - cases);
        fileInfoW query = c.query;
        SharedListingSource source;
        EXPECT_EQ(c.result, cache.Lookup(c.path, nullptr, &query, &source));
        EXPECT_EQ(c.source, source.get());
    }

    SharedListingSource source;
    fileInfoW query = QueryByPosition(1);
    ASSERT_EQ(Success, cache.Lookup(L"C:\\kept.7z", nullptr, &query, &source));
    made.reset();
    cache.Clear();
    ASSERT_NE(nullptr, source);
    EXPECT_EQ("photos/b.jpg", source->NameLineBytes(1));
    EXPECT_EQ("", source->NameLineBytes(2));
    EXPECT_EQ(3u, source->lineCount());
    EXPECT_EQ(2u, source->LineOf(1));
    EXPECT_EQ(20, source->SizeAt(2));
    std::wstring line;
    source->DecodeNameLine(0, line);
    EXPECT_EQ(L"photos/", line);
}

TEST_F(ListingCacheTest, ClearForgetsEverythingAndTheRingStartsAgain) {
    for (int i = 0; i < 20; ++i) cache.Add(PathOf(i).c_str(), MakeListing({L"x"}));
    cache.Clear();
    EXPECT_EQ(0, memory.LiveBlocks());
    fileInfoW query = QueryByPosition(0);
    EXPECT_EQ(NotImplemented, cache.Lookup(PathOf(19).c_str(), nullptr, &query));
    for (int i = 0; i < 16; ++i) cache.Add(PathOf(i).c_str(), MakeListing({L"y"}));
    for (int i = 0; i < 16; ++i) {
        query = QueryByPosition(0);
        EXPECT_EQ(Success, cache.Lookup(PathOf(i).c_str(), nullptr, &query)) << i;
    }
}

TEST_F(ListingCacheTest, PathsMatchWithoutRegardToCaseOnly) {
    cache.Add(L"C:\\Photos\\Trip.7z", MakeListing({L"a.jpg"}));
    fileInfoW query = QueryByPosition(0);
    EXPECT_EQ(Success, cache.Lookup(L"c:\\PHOTOS\\trip.7Z", nullptr, &query));
    query = QueryByPosition(0);
    EXPECT_EQ(NotImplemented, cache.Lookup(L"C:/Photos/Trip.7z", nullptr, &query));
}

TEST_F(ListingCacheTest, BlocksAndRecordsAreTheListedBytesAndOutliveThem) {
    // Names of every kind a filename field holds: a surrogate pair, Japanese,
    // one that fills the field's 199 units, and one unit long.
    const std::vector<std::wstring> names = {L"a.jpg", L"\xD83D\xDE00.png", L"\x5199\x771F.jpg",
                                             std::wstring(kRecordTextUnits - 1, L'n'), L"b"};
    HLOCAL built = MakeBlock(names, static_cast<ULONG_PTR>(0x7FFFFFFF));
    const auto* records = static_cast<const fileInfoW*>(built);
    cache.Add(L"C:\\a.7z", CompactListing::FromRecords(records, names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        fileInfoW query{};
        query.position = i;
        ASSERT_EQ(Success, cache.Lookup(L"C:\\a.7z", nullptr, &query));
        EXPECT_EQ(0, std::memcmp(&records[i], &query, sizeof query)) << "record " << i;
    }
    HLOCAL copy = nullptr;
    ASSERT_EQ(Success, cache.Lookup(L"C:\\a.7z", &copy, nullptr));
    cache.Clear();
    ASSERT_EQ(::LocalSize(built), ::LocalSize(copy));
    EXPECT_EQ(0, std::memcmp(built, copy, ::LocalSize(built)));
    SystemCallProbe::Free(copy);
    SystemCallProbe::Free(built);
}

TEST_F(ListingCacheTest, TheFormTakenDownWhileTheParserFillsMakesTheSameBlock) {
    const std::wstring longName(250, L'n');
    const std::wstring cutPair = std::wstring(198, L'e') + L"\xD83D\xDE00";
    test::LinePairs lines({L"dir/", L"dir/a.jpg", L"folder/" + longName, cutPair, L"empty", L"\x5199\x771F.jpg"},
                          {L"drwxr-xr-x  0 u g 0 Jan 01  2020 dir/", L"-rw-r--r--  0 u g 5 Jan 01  2020 dir/a.jpg",
                           L"-rw-r--r--  0 u g 6 Jan 01  2020 folder/" + longName,
                           L"-rw-r--r--  0 u g 7 Jan 01  2020 " + cutPair,
                           L"-rw-r--r--  0 u g 0 Jan 01  2020 empty",
                           L"-rw-r--r--  0 u g 2147483647 Jan 01  2020 \x5199\x771F.jpg"});
    const uint32_t count = CountAdmittedEntries(lines, INT32_MAX);
    ASSERT_EQ(4u, count);
    HLOCAL built = AllocateLocal(LMEM_FIXED | LMEM_ZEROINIT, (count + 1) * sizeof(fileInfoW));
    lines.Rewind();
    CompactListingCollector collector;
    const FILETIME archiveTime = {0xD53E8000u, 0x01D5C03Fu};  // 2020-01-01
    FillListing(lines, INT32_MAX, archiveTime, static_cast<fileInfoW*>(built), count, &collector);
    CompactListingPointer compact = collector.Take();
    ASSERT_NE(nullptr, compact);
    ASSERT_EQ(count, compact->count());
    HLOCAL made = compact->MakeBlock();
    ASSERT_EQ(::LocalSize(built), ::LocalSize(made));
    EXPECT_EQ(0, std::memcmp(built, made, ::LocalSize(built)));
    SystemCallProbe::Free(made);
    SystemCallProbe::Free(built);
}

TEST_F(ListingCacheTest, RecordLookupsByNameAndByPosition) {
    cache.Add(L"C:\\a.7z", MakeListing({L"Cover.JPG", L"x.png", L"cover.jpg", L"y.gif"}));
    const struct {
        const char* what;
        fileInfoW query;
        ResultCode result;
        uint32_t position;
        const wchar_t* filename;
    } cases[] = {
        {"first of two equal names, in its own case", QueryByName(L"COVER.jpg"), Success, 0, L"Cover.JPG"},
        {"by name", QueryByName(L"y.gif"), Success, 3, L"y.gif"},
        {"name with its folder", QueryByName(L"dir/y.gif"), UnsupportedFormat, 0, L"dir/y.gif"},
        {"empty name, position 0", QueryByPosition(0), Success, 0, L"Cover.JPG"},
        {"by position", QueryByPosition(2), Success, 2, L"cover.jpg"},
        {"position beyond the last", QueryByPosition(4), UnsupportedFormat, 4, L""},
    };
    for (const auto& c : cases) {
        fileInfoW query = c.query;
        query.crc = 77;  // shows whether the record was overwritten
        EXPECT_EQ(c.result, cache.Lookup(L"C:\\a.7z", nullptr, &query)) << c.what;
        EXPECT_EQ(c.position, query.position) << c.what;
        EXPECT_EQ(std::wstring(c.filename), query.filename) << c.what;
        EXPECT_EQ(c.result == Success ? 0u : 77u, query.crc) << c.what;
    }
}

TEST_F(ListingCacheTest, EmptyListingMatchesNoRecordButCopiesWhole) {
    cache.Add(L"C:\\empty.7z", MakeListing({}));
    fileInfoW query = QueryByPosition(0);
    EXPECT_EQ(UnsupportedFormat, cache.Lookup(L"C:\\empty.7z", nullptr, &query));
    query = QueryByName(L"a");
    EXPECT_EQ(UnsupportedFormat, cache.Lookup(L"C:\\empty.7z", nullptr, &query));
    HLOCAL copy = nullptr;
    ASSERT_EQ(Success, cache.Lookup(L"C:\\empty.7z", &copy, nullptr));
    EXPECT_EQ(sizeof(fileInfoW), ::LocalSize(copy));
    SystemCallProbe::Free(copy);
}

TEST_F(ListingCacheTest, PathsTooLongForASlotAreNeitherCutNorKept) {
    std::wstring common = L"C:\\" + std::wstring(270, L'd');
    cache.Add((common + L"\\one.7z").c_str(), MakeListing({L"a"}));
    fileInfoW query = QueryByPosition(0);
    EXPECT_EQ(NotImplemented, cache.Lookup((common + L"\\two.7z").c_str(), nullptr, &query));
    EXPECT_EQ(NotImplemented, cache.Lookup((common + L"\\one.7z").c_str(), nullptr, &query));

    std::wstring exact = L"C:\\" + std::wstring(256, L'e');  // 259 units
    cache.Add(exact.c_str(), MakeListing({L"a"}));
    EXPECT_EQ(Success, cache.Lookup(exact.c_str(), nullptr, &query));
}

TEST_F(ListingCacheTest, FailedCopyGivesOutOfMemoryAndKeepsTheListing) {
    cache.Add(L"C:\\a.7z", MakeListing({L"a"}));
    memory.FailAllocation(1);
    HLOCAL copy = reinterpret_cast<HLOCAL>(0x1234);
    EXPECT_EQ(OutOfMemory, cache.Lookup(L"C:\\a.7z", &copy, nullptr));
    EXPECT_EQ(nullptr, copy);
    EXPECT_EQ(0, memory.LiveBlocks());
    ASSERT_EQ(Success, cache.Lookup(L"C:\\a.7z", &copy, nullptr));
    SystemCallProbe::Free(copy);
}

TEST(ListingCacheThreads, ConcurrentStoresLookupsAndClearsStayConsistent) {
    SystemCallProbe memory;
    {
        ListingCache cache;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&cache, t] {
                for (int i = 0; i < 300; ++i) {
                    std::wstring path = PathOf(t * 1000 + i % 20);
                    cache.Add(path.c_str(), MakeListing({L"a", L"b"}));
                    HLOCAL copy = nullptr;
                    if (cache.Lookup(path.c_str(), &copy, nullptr) == Success) {
                        EXPECT_EQ(3 * sizeof(fileInfoW), ::LocalSize(copy));
                        SystemCallProbe::Free(copy);
                    }
                    if (i % 50 == 0) cache.Clear();
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
    }
    EXPECT_EQ(0, memory.LiveBlocks());
}

}  // namespace
}  // namespace quarn
