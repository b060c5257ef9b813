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
#include "plugin/entry_query.h"
#include "plugin/local_memory.h"
#include "tests/support/line_pairs.h"
#include "tests/support/system_call_probe.h"

namespace quarn {
namespace {

using test::SystemCallProbe;

// A listing block of records named `names`, positions counted from 0, as the
// listing parser fills one.
HLOCAL MakeBlock(const std::vector<std::wstring>& names, ULONG_PTR timestamp = 0) {
    // Allocates one record more than there are names, so the zeroed last record is the terminator;
    // LMEM_ZEROINIT also leaves every field the loop skips at zero, which the byte-for-byte
    // comparisons below depend on.
    HLOCAL block = AllocateLocal(LMEM_FIXED | LMEM_ZEROINIT, (names.size() + 1) * sizeof(fileInfoW));
    auto* records = static_cast<fileInfoW*>(block);
    for (size_t i = 0; i < names.size(); ++i) {
        // Only indices 0, 2 and 4 of method are set; the rest stay zero from the allocation, so
        // whole-record comparisons see exactly this pattern.
        records[i].method[0] = 'T';
        records[i].method[2] = 'A';
        records[i].method[4] = 'R';
        // Positions count from 0 in list order, which is what the QueryByPosition lookups below
        // rely on.
        records[i].position = static_cast<uint32_t>(i);
        // filesize and compsize are both 100 + i, so record 2 holds 102 in each and no two records
        // share sizes.
        records[i].filesize = records[i].compsize = static_cast<uint32_t>(100 + i);
        records[i].timestamp = timestamp;
        // Copies at most kRecordTextUnits - 1 units; a name that long gets no terminator from
        // wcsncpy, but the zeroed block leaves the field's last unit zero.
        std::wcsncpy(records[i].filename, names[i].c_str(), kRecordTextUnits - 1);
    }
    return block;
}

// The cache's form of such a listing.
CompactListingPointer MakeListing(const std::vector<std::wstring>& names) {
    // MakeListing: the block is freed right after FromRecords, so every later lookup in these
    // tests reads the compact form and never this block.
    HLOCAL block = MakeBlock(names);
    CompactListingPointer compact = CompactListing::FromRecords(static_cast<fileInfoW*>(block), names.size());
    SystemCallProbe::Free(block);
    return compact;
}

// A zeroed query holding only the name; on a match the cache fills the rest of the record.
fileInfoW QueryByName(const wchar_t* name) {
    fileInfoW query{};
    std::wcsncpy(query.filename, name, kRecordTextUnits - 1);
    return query;
}

// A zeroed query with an empty name, so the lookup goes by position.
fileInfoW QueryByPosition(uint32_t position) {
    fileInfoW query{};
    query.position = position;
    return query;
}

// Each index gives its own archive path, for example 3 gives C:\archives\a3.7z.
std::wstring PathOf(int i) { return L"C:\\archives\\a" + std::to_wstring(i) + L".7z"; }

class ListingCacheTest : public ::testing::Test {
protected:
    // Clear runs before the count so blocks still held by the slots are released first; any block
    // left after that was leaked.
    void TearDown() override {
        cache.Clear();
        EXPECT_EQ(0, memory.LiveBlocks()) << "every stored or copied block is released";
    }

    // Declared before the cache, the probe is constructed first and destroyed last, so it outlives
    // every block the cache frees.
    SystemCallProbe memory;
    ListingCache cache;
};

TEST_F(ListingCacheTest, EmptyCacheKnowsNoPath) {
    // A non-null value that shows whether Lookup writes copy for an unknown path.
    HLOCAL copy = reinterpret_cast<HLOCAL>(0x1234);
    EXPECT_EQ(NotImplemented, cache.Lookup(L"C:\\a.7z", &copy, nullptr));
    EXPECT_EQ(reinterpret_cast<HLOCAL>(0x1234), copy) << "nothing written";
    fileInfoW query = QueryByPosition(0);
    EXPECT_EQ(NotImplemented, cache.Lookup(L"C:\\a.7z", nullptr, &query));
}

// With a ring of sixteen slots, adding listings 0 to 16 overwrites only listing 0's slot; 1 to 16
// each still answer with their own name.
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
    // A source shared with the listing; record lookups hand it back, and it has to outlive the
    // cache's slot.
    auto made = std::make_shared<ListingSource>(L"C:\\tools\\tar.exe", 64 << 20, ArchiveIdentity{});
    made->AddNameLine("photos/", 0);  // a folder's line, kept but not admitted
    made->AddNameLine("photos/a.jpg", 10);
    made->AdmitLast();
    made->AddNameLine("photos/b.jpg", 20);
    made->AdmitLast();
    cache.Add(L"C:\\kept.7z", MakeListing({L"a.jpg", L"b.jpg"}), made);
    // Added without a source, so its lookups give a null source.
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
        // &c - cases is the case's index, shown when a case fails.
        SCOPED_TRACE(testing::Message() << &c - cases);
        fileInfoW query = c.query;
        SharedListingSource source;
        EXPECT_EQ(c.result, cache.Lookup(c.path, nullptr, &query, &source));
        EXPECT_EQ(c.source, source.get());
    }

    SharedListingSource source;
    fileInfoW query = QueryByPosition(1);
    ASSERT_EQ(Success, cache.Lookup(L"C:\\kept.7z", nullptr, &query, &source));
    // Dropping the test's reference and clearing the cache leaves source as the last owner; the
    // reads below show it still holds every line.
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

// Twenty adds run the ring past its sixteen slots; after Clear none answers, and sixteen fresh
// adds then all answer.
TEST_F(ListingCacheTest, ClearForgetsEverythingAndTheRingStartsAgain) {
    for (int i = 0; i < 20; ++i) cache.Add(PathOf(i).c_str(), MakeListing({L"x"}));
    cache.Clear();
    // Clear alone releases every block the adds stored.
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
    // Case is ignored but separators are not: forward slashes name a different path.
    EXPECT_EQ(NotImplemented, cache.Lookup(L"C:/Photos/Trip.7z", nullptr, &query));
}

TEST_F(ListingCacheTest, BlocksAndRecordsAreTheListedBytesAndOutliveThem) {
    // Names of every kind a filename field holds: a surrogate pair, Japanese,
    // one that fills the field's 199 units, and one unit long.
    const std::vector<std::wstring> names = {L"a.jpg", L"\xD83D\xDE00.png", L"\x5199\x771F.jpg",
                                             std::wstring(kRecordTextUnits - 1, L'n'), L"b"};
    // A nonzero timestamp in every record, so the byte comparisons cover that field too.
    HLOCAL built = MakeBlock(names, static_cast<ULONG_PTR>(0x7FFFFFFF));
    const auto* records = static_cast<const fileInfoW*>(built);
    cache.Add(L"C:\\a.7z", CompactListing::FromRecords(records, names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        fileInfoW query{};
        query.position = i;
        ASSERT_EQ(Success, cache.Lookup(L"C:\\a.7z", nullptr, &query));
        // The record a lookup fills must equal the built one byte for byte, unused text units
        // included.
        EXPECT_EQ(0, std::memcmp(&records[i], &query, sizeof query)) << "record " << i;
    }
    HLOCAL copy = nullptr;
    ASSERT_EQ(Success, cache.Lookup(L"C:\\a.7z", &copy, nullptr));
    // The copy is taken before Clear and compared after it, so it must be a block of its own, not
    // one the cache frees.
    cache.Clear();
    ASSERT_EQ(::LocalSize(built), ::LocalSize(copy));
    EXPECT_EQ(0, std::memcmp(built, copy, ::LocalSize(built)));
    SystemCallProbe::Free(copy);
    SystemCallProbe::Free(built);
}

TEST_F(ListingCacheTest, TheFormTakenDownWhileTheParserFillsMakesTheSameBlock) {
    // With and without folder parts: runs of one folder, a folder met again
    // after another, the root, and a folder part too long for its field.
    const std::wstring longName(250, L'n');
    const std::wstring cutPair = std::wstring(198, L'e') + L"\xD83D\xDE00";
    const std::wstring deep = std::wstring(120, L'd') + L"/" + std::wstring(120, L'e') + L"/";
    const std::vector<std::wstring> names = {L"dir/", L"dir/a.jpg", L"dir/b.jpg", L"folder/" + longName, L"dir/c.jpg",
                                             cutPair, L"empty", L"\x5199\x771F.jpg", deep + L"x.jpg"};
    std::vector<std::wstring> verbose;
    for (const std::wstring& name : names) {
        const wchar_t* size = name == L"dir/" || name == L"empty" ? L"0" : L"5";
        verbose.push_back(L"-rw-r--r--  0 u g " + std::wstring(size) + L" Jan 01  2020 " + name);
    }
    for (bool withFolders : {false, true}) {
        SCOPED_TRACE(withFolders ? "with folders" : "without folders");
        test::LinePairs lines(names, verbose);
        // Seven of nine: dir/ and empty, the two names given size 0 above, are not counted.
        const uint32_t count = CountAdmittedEntries(lines, INT32_MAX);
        ASSERT_EQ(7u, count);
        HLOCAL built = AllocateLocal(LMEM_FIXED | LMEM_ZEROINIT, (count + 1) * sizeof(fileInfoW));
        // Counting read the lines once; Rewind lets FillListing read them again from the start.
        lines.Rewind();
        CompactListingCollector collector;
        const FILETIME archiveTime = {0xD53E8000u, 0x01D5C03Fu};  // 2020-01-01
        FillListing(lines, INT32_MAX, archiveTime, static_cast<fileInfoW*>(built), count, &collector, withFolders);
        const auto* records = static_cast<const fileInfoW*>(built);
        // Record 3 is dir/c.jpg, whose path holds its folder only when folders are kept; record 5,
        // the Japanese-named file at the root, has an empty path either way.
        EXPECT_EQ(std::wstring(withFolders ? L"dir\\" : L""), records[3].path);
        EXPECT_EQ(std::wstring(L""), records[5].path);
        CompactListingPointer compact = collector.Take();
        ASSERT_NE(nullptr, compact);
        ASSERT_EQ(count, compact->count());
        HLOCAL made = compact->MakeBlock();
        ASSERT_EQ(::LocalSize(built), ::LocalSize(made));
        // The compact form taken down while filling must rebuild exactly the block the parser
        // filled.
        EXPECT_EQ(0, std::memcmp(built, made, ::LocalSize(built)));
        SystemCallProbe::Free(made);
        SystemCallProbe::Free(built);
    }
}

TEST_F(ListingCacheTest, AListingMadeUnderTheOtherPathSettingIsNeverHandedOut) {
    // Listings are kept per path setting: one added under true is not handed out to a lookup under
    // false, by record or by copy.
    cache.Add(L"C:\a.7z", MakeListing({L"a.jpg"}), nullptr, true);
    fileInfoW query = QueryByPosition(0);
    HLOCAL copy = nullptr;
    EXPECT_EQ(NotImplemented, cache.Lookup(L"C:\a.7z", nullptr, &query, nullptr, false));
    EXPECT_EQ(NotImplemented, cache.Lookup(L"C:\a.7z", &copy, nullptr, nullptr, false));
    EXPECT_EQ(nullptr, copy);
    EXPECT_EQ(Success, cache.Lookup(L"C:\a.7z", nullptr, &query, nullptr, true));
    // The newer listing under the other setting answers for it.
    cache.Add(L"C:\a.7z", MakeListing({L"b.jpg"}), nullptr, false);
    query = QueryByPosition(0);
    // Now the path has a listing under each setting, and each lookup gets the one made under its
    // own.
    EXPECT_EQ(Success, cache.Lookup(L"C:\a.7z", nullptr, &query, nullptr, false));
    EXPECT_EQ(std::wstring(L"b.jpg"), query.filename);
    query = QueryByPosition(0);
    EXPECT_EQ(Success, cache.Lookup(L"C:\a.7z", nullptr, &query, nullptr, true));
    EXPECT_EQ(std::wstring(L"a.jpg"), query.filename);
}

TEST_F(ListingCacheTest, RecordLookupsByFolderAndName) {
    // vol1\001.jpg, vol2\001.jpg, 001.jpg at the root, vol2\sub\001.jpg.
    HLOCAL block = MakeBlock({L"001.jpg", L"001.jpg", L"001.jpg", L"001.jpg"});
    auto* records = static_cast<fileInfoW*>(block);
    // Paths are set after the block is built; record 2 keeps an empty path, so it is the root's
    // 001.jpg.
    std::wcscpy(records[0].path, L"vol1\\");
    std::wcscpy(records[1].path, L"Vol2\\");
    std::wcscpy(records[3].path, L"vol2\\sub\\");
    // Added under the true setting, the same one SetQueryName and the lookups use below.
    cache.Add(L"C:\a.7z", CompactListing::FromRecords(records, 4), nullptr, true);
    SystemCallProbe::Free(block);
    const struct {
        const wchar_t* name;
        ResultCode result;
        uint32_t position;
    } cases[] = {
        {L"vol2\\001.jpg", Success, 1},   {L"VOL2/001.JPG", Success, 1},
        {L"001.jpg", Success, 0},           {L"vol2\\sub/001.jpg", Success, 3},
        {L"vol3\\001.jpg", UnsupportedFormat, 0}, {L"sub\\001.jpg", UnsupportedFormat, 0},
        {L"vol1\\", UnsupportedFormat, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << &c - cases);
        fileInfoW query{};
        // SetQueryName may refuse a name; only a case expected to fail may be refused.
        if (!SetQueryName(query, c.name, true)) {
            EXPECT_NE(Success, c.result);
            continue;
        }
        ASSERT_EQ(c.result, cache.Lookup(L"C:\a.7z", nullptr, &query, nullptr, true));
        if (c.result == Success) EXPECT_EQ(c.position, query.position);
    }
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
        // MakeBlock leaves crc at 0, so a matched record overwrites this 77 and a failed lookup
        // leaves it.
        query.crc = 77;  // shows whether the record was overwritten
        // Cover.JPG and cover.jpg are equal without regard to case; the first wins and the query
        // takes the record's own spelling.
        EXPECT_EQ(c.result, cache.Lookup(L"C:\\a.7z", nullptr, &query)) << c.what;
        EXPECT_EQ(c.position, query.position) << c.what;
        EXPECT_EQ(std::wstring(c.filename), query.filename) << c.what;
        EXPECT_EQ(c.result == Success ? 0u : 77u, query.crc) << c.what;
    }
}

TEST_F(ListingCacheTest, EmptyListingMatchesNoRecordButCopiesWhole) {
    // An empty listing is stored as its terminator alone.
    cache.Add(L"C:\\empty.7z", MakeListing({}));
    fileInfoW query = QueryByPosition(0);
    EXPECT_EQ(UnsupportedFormat, cache.Lookup(L"C:\\empty.7z", nullptr, &query));
    query = QueryByName(L"a");
    EXPECT_EQ(UnsupportedFormat, cache.Lookup(L"C:\\empty.7z", nullptr, &query));
    HLOCAL copy = nullptr;
    ASSERT_EQ(Success, cache.Lookup(L"C:\\empty.7z", &copy, nullptr));
    // The copy is one record, the terminator, and nothing else.
    EXPECT_EQ(sizeof(fileInfoW), ::LocalSize(copy));
    SystemCallProbe::Free(copy);
}

TEST_F(ListingCacheTest, PathsTooLongForASlotAreNeitherCutNorKept) {
    std::wstring common = L"C:\\" + std::wstring(270, L'd');
    cache.Add((common + L"\\one.7z").c_str(), MakeListing({L"a"}));
    fileInfoW query = QueryByPosition(0);
    // Cut to the slot's length, one.7z and two.7z would share a stored prefix and two.7z would
    // match; NotImplemented shows neither path was kept.
    EXPECT_EQ(NotImplemented, cache.Lookup((common + L"\\two.7z").c_str(), nullptr, &query));
    EXPECT_EQ(NotImplemented, cache.Lookup((common + L"\\one.7z").c_str(), nullptr, &query));

    std::wstring exact = L"C:\\" + std::wstring(256, L'e');  // 259 units
    cache.Add(exact.c_str(), MakeListing({L"a"}));
    // At 259 units the path fits a slot and is kept whole.
    EXPECT_EQ(Success, cache.Lookup(exact.c_str(), nullptr, &query));
}

TEST_F(ListingCacheTest, FailedCopyGivesOutOfMemoryAndKeepsTheListing) {
    cache.Add(L"C:\\a.7z", MakeListing({L"a"}));
    // With the probe failing an allocation, the copy lookup reports OutOfMemory, nulls copy and
    // leaks nothing, and the stored listing still answers afterwards.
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
        // Four threads each run 300 rounds over twenty paths of their own, adding, copying, and
        // clearing the cache every fifty rounds.
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&cache, t] {
                for (int i = 0; i < 300; ++i) {
                    std::wstring path = PathOf(t * 1000 + i % 20);
                    cache.Add(path.c_str(), MakeListing({L"a", L"b"}));
                    HLOCAL copy = nullptr;
                    if (cache.Lookup(path.c_str(), &copy, nullptr) == Success) {
                        // A two-name listing's copy is three records: the two names and the
                        // terminator.
                        EXPECT_EQ(3 * sizeof(fileInfoW), ::LocalSize(copy));
                        SystemCallProbe::Free(copy);
                    }
                    if (i % 50 == 0) cache.Clear();
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
    }
    // The cache's scope has closed before the count, so every block it held must be released by
    // then.
    EXPECT_EQ(0, memory.LiveBlocks());
}

}  // namespace
}  // namespace quarn
