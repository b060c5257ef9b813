// The listing parser: sizes from verbose lines as the tool prints them on
// Windows and on Linux, the admission rule, and the two-pass contract.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bridge/listing_captures.h"
#include "bridge/listing_parser.h"
#include "bridge/work_directory.h"
#include "tests/support/line_pairs.h"
#include "tests/support/temp_folder.h"

namespace quarn {
namespace {

using test::LinePairs;

// Each case pairs one verbose line with the entry name it must be matched against and the size
// expected back, and `what` labels the case in failure output. An expected 0 covers two different
// outcomes: entries that are not plain files, such as folders, links and devices, and lines the
// parser cannot read. A result of 0 alone therefore cannot tell these apart.
struct SizeCase {
    const char* what;
    const wchar_t* verbose;
    const wchar_t* name;
    int32_t size;
};

// The name is found at the end of the line, and the size is read from the column just before the
// date in front of it. In "name that looks like a date", 55 comes before "Mar  3 10:00", not
// before the later "Jan 01  2020". In "Windows tool, 7z, above 1 MiB", 1048577 is still returned
// as is, because admission against the limit is a separate check. Sizes above 2^31 - 1, such as
// 3000000000, saturate to 2147483647 rather than wrapping.
const SizeCase kSizeCases[] = {
    {"year form, two-digit day", L"-rw-r--r--  0 user   group     1234 Jan 01  2020 dir/file.txt",
     L"dir/file.txt", 1234},
    {"time-of-day form (recent entry)", L"-rw-r--r--  0 user   group     1234 Jan 01 12:34 dir/file.txt",
     L"dir/file.txt", 1234},
    {"time of day after a single space", L"-rw-r--r--  0 user   group 987 Jan 01 12:34 a.bin", L"a.bin", 987},
    {"time of day with link count 1", L"-rw-r--r--  1 user   group 987 Jan 01 12:34 a.bin", L"a.bin", 987},
    {"year form after a single space", L"-rw-r--r--  0 user   group 987 Jan 01  2020 a.bin", L"a.bin", 987},
    {"single-digit day, year form (Linux %e)", L"-rw-r--r--  0 root   root     1234 Mar  4  2015 smp/d/old file.bin",
     L"smp/d/old file.bin", 1234},
    {"single-digit day, time form", L"-rw-r--r--  0 root   root        3 Dec  1 14:14 smp/new.txt",
     L"smp/new.txt", 3},
    {"Windows tool, numeric owner", L"-rw-rw-rw-  0 0      0        52431 Jan 01  2020 photos/IMG_0001.JPG",
     L"photos/IMG_0001.JPG", 52431},
    {"day first", L"-rw-r--r--  0 user   group     1234 01 Jan  2020 x.jpg", L"x.jpg", 1234},
    {"folder", L"drwxr-xr-x  0 user   group        0 Jan 01  2020 dir/", L"dir/", 0},
    {"folder with a size", L"drwxr-xr-x  0 user   group     4096 Jan 01  2020 dir", L"dir", 0},
    // A symbolic link's line ends in its target, whose tail is the name.
    {"symbolic link", L"lrwxrwxrwx  0 user   group        0 Jan 01  2020 Files/x.dat -> C:/Program Files/x.dat",
     L"Files/x.dat", 0},
    {"symbolic link to its own name", L"lrwxrwxrwx  0 user   group       12 Jan 01  2020 y -> y", L"y", 0},
    {"hard link", L"hrw-r--r--  0 user   group      500 Jan 01  2020 b link to a", L"b link to a", 0},
    {"character device", L"crw-r--r--  0 root   root       500 Jan 01  2020 dev/x", L"dev/x", 0},
    {"no mode column", L"1234 Jan 01  2020 x.jpg", L"x.jpg", 0},
    {"empty file", L"-rw-r--r--  0 user   group        0 Jan 01  2020 empty", L"empty", 0},
    {"name also earlier in the line", L"-rw-r--r--  0 user   group     1234 Jan 01  2020 user", L"user", 1234},
    {"name with spaces", L"-rw-r--r--  0 user   group       77 Jan 01  2020 x/y z.txt", L"x/y z.txt", 77},
    {"name that looks like a date", L"-rw-r--r--  0 u g 55 Mar  3 10:00 Jan 01  2020 x.jpg",
     L"Jan 01  2020 x.jpg", 55},
    {"Japanese name", L"-rw-r--r--  0 user   group     2048 Feb 29  2020 \x5199\x771F/\x685C.jpg",
     L"\x5199\x771F/\x685C.jpg", 2048},
    {"above 2^31 saturates", L"-rw-r--r--  0 user   group 3000000000 Jan 01  2020 big.iso", L"big.iso",
     2147483647},
    {"exactly 2^31 - 1", L"-rw-r--r--  0 user   group 2147483647 Jan 01  2020 big.iso", L"big.iso",
     2147483647},
    {"line ends with another name", L"-rw-r--r--  0 user   group     1234 Jan 01  2020 other.txt",
     L"file.txt", 0},
    {"name glued to the date", L"-rw-r--r--  0 user   group     1234 Jan 01  2020x.txt", L"x.txt", 0},
    {"symbolic link", L"lrwxrwxrwx  0 user   group        0 Jan 01  2020 link -> target", L"link", 0},
    {"size column not a number", L"-rw-r--r--  0 user   group     12ab Jan 01  2020 x", L"x", 0},
    {"negative size column", L"-rw-r--r--  0 user   group       -5 Jan 01  2020 x", L"x", 0},
    {"too few columns", L"Jan 01  2020 x", L"x", 0},
    {"missing verbose line", L"", L"x", 0},
    // Lines as the built Windows tar.exe (bsdtar 3.7) prints them, and as
    // Linux bsdtar prints the same members: the day zero-padded against
    // space-padded, numeric owners for a 7z.
    {"Windows tool, 7z, year form", L"-rw-r--r--  0 0      0        1536 Mar 04  2015 [Author] Title/cover.jpg",
     L"[Author] Title/cover.jpg", 1536},
    {"Windows tool, 7z, recent", L"-rw-r--r--  0 0      0           1 Oct 02 12:00 one.bin", L"one.bin", 1},
    {"Windows tool, 7z, above 1 MiB", L"-rw-r--r--  0 0      0     1048577 Oct 01 12:00 0 above limit.bin",
     L"0 above limit.bin", 1048577},
    {"Windows tool, 7z, folder", L"drwxr-xr-x  0 0      0           0 Dec 13 06:00 my notes/", L"my notes/", 0},
    {"Windows tool, tar", L"-rw-r--r--  0 root   root      700 Oct 03 12:00 my notes/read me.txt",
     L"my notes/read me.txt", 700},
    {"Linux tool, tar", L"-rw-r--r--  0 root   root      700 Oct  3 12:00 my notes/read me.txt",
     L"my notes/read me.txt", 700},
    {"Windows tool, name printed with ?", L"-rw-r--r--  0 0      0        4096 Oct 04 12:00 ?\?/?.jpg", L"?\?/?.jpg",
     4096},
};

// Every case runs even after one fails, and the streamed `what` label names the failing line.
TEST(EntrySize, ReadsTheSizeColumnInEveryDateForm) {
    for (const SizeCase& c : kSizeCases) {
        EXPECT_EQ(c.size, EntrySizeFromVerboseLine(c.verbose, c.name)) << c.what;
    }
}

// An entry is admitted only when its size is at least 1 and at most the limit, so a limit of 0
// admits nothing. The last check uses 2047 << 20 = 2146435072, which is below 2147483647. A size
// that saturated is therefore refused at this limit and at every smaller one.
TEST(EntrySize, AdmitsNonEmptyEntriesUpToTheLimit) {
    // 1 << 20 = 1048576 bytes, which makes 1048577 the first size refused.
    const int32_t oneMiB = 1 << 20;
    EXPECT_TRUE(IsAdmittedSize(1, oneMiB));
    EXPECT_TRUE(IsAdmittedSize(oneMiB, oneMiB));
    EXPECT_FALSE(IsAdmittedSize(oneMiB + 1, oneMiB));
    EXPECT_FALSE(IsAdmittedSize(0, oneMiB));
    EXPECT_FALSE(IsAdmittedSize(1, 0));
    EXPECT_FALSE(IsAdmittedSize(2147483647, 2047 << 20));
}

// Splits a signed 64-bit count of 100 ns ticks into the two 32-bit halves of a FILETIME. Going
// through uint64_t keeps the bit pattern of negative counts, and the shift by 32 yields the high
// half.
FILETIME FileTimeFromTicks(int64_t ticks) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks));
    time.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
    return time;
}

// The record's field is pointer-sized: quarn.sph keeps the whole time (no
// 2038 or 2106 cut), quarn.spi its low 32 bits.
TEST(Timestamp, TruncatesTowardZeroWholeIn64BitsLow32BitsIn32) {
    // The ticks from 1601-01-01 to the Unix epoch; a second is 10,000,000 ticks of 100 ns. The
    // cases check that conversion truncates toward zero: epoch minus half a second gives 0, not
    // -1. Epoch minus 1.5 s gives -1, which is all ones in either width. For 2^32 + 5 seconds,
    // only 5 survives in 32 bits.
    const int64_t epoch = 116444736000000000LL;
    const int64_t second = 10000000LL;
    struct {
        int64_t ticks;
        uint32_t in32Bits;
        uint64_t in64Bits;
    } cases[] = {
        {epoch, 0, 0},
        {epoch - second / 2, 0, 0},
        {epoch - second - second / 2, 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFull},
        {epoch + 2147483647LL * second, 2147483647u, 2147483647u},
        {epoch + 2147483648LL * second, 0x80000000u, 0x80000000u},      // 2038-01-19
        {epoch + 4294967301LL * second, 5u, 4294967301ull},             // 2106-02-07
        {epoch + 1577836800LL * second, 1577836800u, 1577836800u},      // 2020-01-01
    };
    for (const auto& c : cases) {
        // The expected value is chosen by the width of ULONG_PTR, so one table checks both the
        // 32-bit and the 64-bit build.
        const ULONG_PTR expected = sizeof(ULONG_PTR) == 8 ? static_cast<ULONG_PTR>(c.in64Bits) : c.in32Bits;
        EXPECT_EQ(expected, UnixTimeFromFileTime(FileTimeFromTicks(c.ticks))) << c.ticks;
    }
}

// Runs both passes over `lines` as the listing builder does.
std::vector<fileInfoW> BuildBlock(LinePairs& lines, int32_t limit, FILETIME time, uint32_t* filled = nullptr) {
    // The first pass only counts admitted entries, which sets the block size: count records plus
    // one all-zero terminator. The block is zeroed before filling, and the lines are rewound
    // because counting consumed them. The second pass must fill exactly the counted number.
    uint32_t count = CountAdmittedEntries(lines, limit);
    std::vector<fileInfoW> block(count + 1);
    std::memset(block.data(), 0, block.size() * sizeof(fileInfoW));
    lines.Rewind();
    uint32_t n = FillListing(lines, limit, time, block.data(), count);
    if (filled != nullptr) *filled = n;
    EXPECT_EQ(count, n);
    return block;
}

// The archive's own time, 1577836800 seconds after the Unix epoch, expressed in FILETIME ticks.
// Every record is expected to carry this as its timestamp.
const FILETIME kArchiveTime = FileTimeFromTicks(116444736000000000LL + 1577836800LL * 10000000LL);

TEST(Listing, KeepsAdmittedEntriesInOrderWithContiguousPositions) {
    // The six lines are: a folder, 10 bytes, an empty file, 20 bytes, 1048577 (one over the limit)
    // and 1048576 (exactly the limit). Only a.jpg, b.png and c.gif pass, giving 3 records plus the
    // terminator, so 4 in all.
    LinePairs lines(
        {L"dir/", L"dir/a.jpg", L"dir/empty", L"dir/sub/b.png", L"huge.bin", L"c.gif"},
        {L"drwxr-xr-x  0 u g        0 Jan 01  2020 dir/",
         L"-rw-r--r--  0 u g       10 Jan 01  2019 dir/a.jpg",
         L"-rw-r--r--  0 u g        0 Jan 01  2020 dir/empty",
         L"-rw-r--r--  0 u g       20 Dec 11 14:14 dir/sub/b.png",
         L"-rw-r--r--  0 u g  1048577 Jan 01  2020 huge.bin",
         L"-rw-r--r--  0 u g  1048576 Jan  9  2020 c.gif"});
    std::vector<fileInfoW> block = BuildBlock(lines, 1 << 20, kArchiveTime);

    ASSERT_EQ(4u, block.size());
    const struct {
        const wchar_t* filename;
        uint32_t size;
    } expected[] = {{L"a.jpg", 10}, {L"b.png", 20}, {L"c.gif", 1048576}};
    // The eight bytes of the wide string "TAR" followed by a zero unit.
    const unsigned char method[8] = {'T', 0, 'A', 0, 'R', 0, 0, 0};
    for (uint32_t i = 0; i < 3; ++i) {
        const fileInfoW& record = block[i];
        EXPECT_EQ(0, std::memcmp(record.method, method, 8));
        // Positions count admitted records only, 0, 1 and 2, not the line indices 1, 3 and 5 where
        // those entries stand.
        EXPECT_EQ(i, record.position);
        EXPECT_EQ(expected[i].size, record.filesize);
        EXPECT_EQ(expected[i].size, record.compsize);
        EXPECT_EQ(1577836800, record.timestamp) << "the archive's own time, not the entry's";
        // Only the last component of the member name goes into filename, and path stays empty.
        EXPECT_EQ(std::wstring(expected[i].filename), record.filename);
        EXPECT_EQ(L'\0', record.path[0]);
        EXPECT_EQ(0u, record.crc);
    }
    // A value-initialized record, compared byte by byte against the terminator.
    const fileInfoW zero{};
    EXPECT_EQ(0, std::memcmp(&block[3], &zero, sizeof zero)) << "the terminator is all zero";
}

// A folder and an empty file both fail admission, so the count is 0 and the block is just the
// terminator.
TEST(Listing, EmptyListingIsOneZeroRecord) {
    LinePairs lines({L"dir/", L"empty"},
                    {L"drwxr-xr-x  0 u g 0 Jan 01  2020 dir/", L"-rw-r--r--  0 u g 0 Jan 01  2020 empty"});
    std::vector<fileInfoW> block = BuildBlock(lines, 64 << 20, kArchiveTime);
    ASSERT_EQ(1u, block.size());
    EXPECT_TRUE(IsTerminatingRecord(block[0]));
}

TEST(Listing, NameLinesWithoutVerboseLinesAreLeftOutAlike) {
    // Only "a" has a verbose line; "b" and "c" have none, read as size 0 and are dropped like any
    // empty entry, so exactly one record is filled.
    LinePairs lines({L"a", L"b", L"c"}, {L"-rw-r--r--  0 u g 5 Jan 01  2020 a"});
    uint32_t filled = 0;
    std::vector<fileInfoW> block = BuildBlock(lines, 64 << 20, kArchiveTime, &filled);
    EXPECT_EQ(1u, filled);
    EXPECT_EQ(std::wstring(L"a"), block[0].filename);
}

TEST(Listing, BackslashIsAnOrdinaryCharacterAndLongNamesAreCut) {
    // A 250-unit component is cut to 199 units, while a backslash is not a separator, so
    // "dir\\x.jpg" stays whole. The third name is 198 'e' plus a surrogate pair, 200 units.
    // Cutting it at 199 would leave a lone high surrogate.
    std::wstring longName(250, L'n');
    LinePairs lines({L"dir\\x.jpg", L"folder/" + longName, std::wstring(198, L'e') + L"\xD83D\xDE00"},
                    {L"-rw-r--r--  0 u g 5 Jan 01  2020 dir\\x.jpg",
                     L"-rw-r--r--  0 u g 6 Jan 01  2020 folder/" + longName,
                     L"-rw-r--r--  0 u g 7 Jan 01  2020 " + std::wstring(198, L'e') + L"\xD83D\xDE00"});
    std::vector<fileInfoW> block = BuildBlock(lines, 64 << 20, kArchiveTime);
    ASSERT_EQ(4u, block.size());
    EXPECT_EQ(std::wstring(L"dir\\x.jpg"), block[0].filename);
    EXPECT_EQ(std::wstring(199, L'n'), block[1].filename);
    // 200 units whose cut at 199 would split a surrogate pair: the pair goes.
    EXPECT_EQ(std::wstring(198, L'e'), block[2].filename);
}

TEST(Listing, SecondPassNeverWritesPastTheCountedRecords) {
    // The count is taken while one line exists, then a second line is added before the fill pass.
    // Filling must stop at the counted one record plus its terminator.
    LinePairs lines({L"a"}, {L"-rw-r--r--  0 u g 5 Jan 01  2020 a"});
    uint32_t count = CountAdmittedEntries(lines, 64 << 20);
    ASSERT_EQ(1u, count);
    lines.Append(L"b", L"-rw-r--r--  0 u g 6 Jan 01  2020 b");
    lines.Rewind();
    std::vector<fileInfoW> block(3);
    // Filling the block with 0xAB makes any write visible, so block[2] still reading 0xAB shows
    // that nothing went past the terminator.
    std::memset(block.data(), 0xAB, block.size() * sizeof(fileInfoW));
    EXPECT_EQ(1u, FillListing(lines, 64 << 20, kArchiveTime, block.data(), count));
    EXPECT_TRUE(IsTerminatingRecord(block[1]));
    EXPECT_EQ(0xAB, block[2].method[0]) << "nothing written beyond the terminator";
}

// The same listing as the Windows tool writes it (CR LF, days zero-padded)
// and as Linux bsdtar writes it (LF, days space-padded), read from capture
// files: the same records.
TEST(Listing, WindowsAndLinuxCapturesGiveTheSameRecords) {
    // The same five names are used for both forms, with each '\n' replaced by that form's line end
    // when written.
    const std::string names = "[Author] Title/\nold.bin\none.bin\nmy notes/read me.txt\nempty.txt\n";
    const struct {
        const char* form;
        const char* lineEnd;
        const char* verbose;
    } forms[] = {
        {"Windows", "\r\n",
         "drwxr-xr-x  0 0      0           0 Dec 13 06:00 [Author] Title/\r\n"
         "-rw-r--r--  0 0      0        4321 Jan 01  2015 old.bin\r\n"
         "-rw-r--r--  0 0      0           1 Oct 02 12:00 one.bin\r\n"
         "-rw-r--r--  0 0      0         700 Oct 03 12:00 my notes/read me.txt\r\n"
         "-rw-r--r--  0 0      0           0 Dec 13 06:00 empty.txt\r\n"},
        {"Linux", "\n",
         "drwxr-xr-x  0 root   root        0 Dec 13 06:00 [Author] Title/\n"
         "-rw-r--r--  0 root   root     4321 Jan  1  2015 old.bin\n"
         "-rw-r--r--  0 root   root        1 Oct  2 12:00 one.bin\n"
         "-rw-r--r--  0 root   root      700 Oct  3 12:00 my notes/read me.txt\n"
         "-rw-r--r--  0 root   root        0 Dec 13 06:00 empty.txt\n"},
    };
    // Each form gets its own temporary folder and capture files, read through ListingCaptures.
    // Open must succeed before the counting pass, and Rewind must succeed before the fill pass.
    std::vector<std::vector<fileInfoW>> blocks;
    for (const auto& form : forms) {
        SCOPED_TRACE(form.form);
        test::TempFolder folder;
        // Zero-initialized, then each path copied in, cut to kPathUnits units by lstrcpynW.
        WorkPaths paths{};
        ::lstrcpynW(paths.workDirectory, folder.path().c_str(), kPathUnits);
        ::lstrcpynW(paths.nameCapture, (folder / L"quarn.txt").c_str(), kPathUnits);
        ::lstrcpynW(paths.verboseCapture, (folder / L"quarnv.txt").c_str(), kPathUnits);
        ::lstrcpynW(paths.errorCapture, (folder / L"quarne.txt").c_str(), kPathUnits);
        std::string nameBytes;
        for (char c : names) nameBytes += c == '\n' ? std::string(form.lineEnd) : std::string(1, c);
        test::WriteFileBytes(paths.nameCapture, nameBytes);
        test::WriteFileBytes(paths.verboseCapture, form.verbose);
        ListingCaptures captures(paths);
        ASSERT_TRUE(captures.Open());
        const uint32_t count = CountAdmittedEntries(captures, 64 << 20);
        ASSERT_TRUE(captures.Rewind());
        std::vector<fileInfoW> block(count + 1);
        std::memset(block.data(), 0, block.size() * sizeof(fileInfoW));
        EXPECT_EQ(count, FillListing(captures, 64 << 20, kArchiveTime, block.data(), count));
        blocks.push_back(block);
    }
    // The folder and empty.txt are dropped, leaving 3 records plus the terminator. "my notes/read
    // me.txt" keeps only "read me.txt".
    ASSERT_EQ(4u, blocks[0].size());
    const struct {
        const wchar_t* filename;
        uint32_t size;
    } expected[] = {{L"old.bin", 4321}, {L"one.bin", 1}, {L"read me.txt", 700}};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::wstring(expected[i].filename), blocks[0][i].filename);
        EXPECT_EQ(expected[i].size, blocks[0][i].filesize);
        EXPECT_EQ(i, blocks[0][i].position);
    }
    // Both blocks were zeroed before filling, so a full-byte comparison shows that CR LF with
    // zero-padded days and LF with space-padded days give identical records.
    ASSERT_EQ(blocks[0].size(), blocks[1].size());
    EXPECT_EQ(0, std::memcmp(blocks[0].data(), blocks[1].data(), blocks[0].size() * sizeof(fileInfoW)));
}

}  // namespace
}  // namespace quarn
