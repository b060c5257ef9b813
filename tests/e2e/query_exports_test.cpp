// The eight query and information exports of the built plug-in, called as a
// host calls them, with the tool double scripted per archive.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plugin/code_pages.h"
#include "plugin/unique_handles.h"
#include "tests/e2e/support/host_block.h"
#include "tests/e2e/support/host_layout.h"
#include "tests/e2e/support/host_text.h"
#include "tests/e2e/support/plugin_under_test.h"

namespace quarn::e2e {
namespace {

// An album as the tool lists it: folders and an empty file among the files,
// which the listing leaves out, and a name with a blank.
const std::vector<ListedEntry> kAlbum = {
    {L"photos/", 0},
    {L"photos/IMG_0001.JPG", 52431},
    {L"photos/empty.txt", 0},
    {L"photos/raw/", 0},
    {L"photos/raw/IMG 0002.CR2", 1048576},
    {L"readme.txt", 12},
    {L"big.bin", 1048577},
};

// One record as a listing should hold it. `position` counts only the entries that are listed, not
// the tool's lines. `filename` is the bare name without folder parts. `size` is checked as the
// file size, and in the layout test as the compressed size too.
struct ExpectedRecord {
    uint32_t position;
    std::wstring filename;
    uint32_t size;
};

// Of kAlbum's seven lines, the two folders and the empty file are left out. The positions count
// what remains: "IMG 0002.CR2" is the fifth line but position 1. Each name loses its folder part,
// for example "photos/raw/IMG 0002.CR2" becomes "IMG 0002.CR2".
const std::vector<ExpectedRecord> kAlbumRecords = {
    {0, L"IMG_0001.JPG", 52431},
    {1, L"IMG 0002.CR2", 1048576},
    {2, L"readme.txt", 12},
    {3, L"big.bin", 1048577},
};

// FieldText reads the fixed-size name field up to its terminator.
std::wstring FilenameOf(const fileInfoW& record) { return FieldText(record.filename); }
// The narrow field is converted back from the ANSI code page, so one wide expected name serves
// both record kinds. The album's names are ASCII, so the round trip keeps them.
std::wstring FilenameOf(const fileInfo& record) {
    return WideFromCodePage(FieldText(record.filename), CP_ACP);
}

// The method field: "TAR" in UTF-16 in the wide record; its first byte only
// in the narrow one, which takes the wide field's bytes up to the first zero.
std::string MethodOf(const fileInfoW&) { return std::string("T\0A\0R\0\0\0", 8); }
// All eight bytes are compared, so the bytes after the 'T' must be zero as well.
std::string MethodOf(const fileInfo&) { return std::string("T\0\0\0\0\0\0\0", 8); }

template <typename Record>
void ExpectRecord(const ExpectedRecord& expected, const Record& record, int64_t archiveTime) {
    // Each expectation carries the entry's name, so a failure report shows which record is wrong.
    EXPECT_EQ(MethodOf(record), MethodBytes(record.method)) << test::Utf8(expected.filename);
    EXPECT_EQ(expected.position, record.position) << test::Utf8(expected.filename);
    EXPECT_EQ(expected.size, record.filesize) << test::Utf8(expected.filename);
    // The cast to ULONG_PTR gives the host width. On a 32-bit build a 64-bit time keeps only its
    // low 32 bits, as the timestamp field does.
    EXPECT_EQ(static_cast<ULONG_PTR>(archiveTime), record.timestamp) << test::Utf8(expected.filename);
    // With flag 0 no folder parts are asked for, so the path field must start with its terminator.
    EXPECT_EQ(0, record.path[0]) << test::Utf8(expected.filename);
    // The name is compared last and without a label, because the name itself is the label.
    EXPECT_EQ(expected.filename, FilenameOf(record));
}

// A listing block holds the expected records in order, then its terminator,
// and nothing more.
template <typename Record>
void ExpectListing(const std::vector<ExpectedRecord>& expected, const HostBlock& listing,
                   int64_t archiveTime = kArchiveTime) {
    // A fatal assertion here returns from this helper only; the calling test goes on, so a null
    // block cannot be read below.
    ASSERT_NE(nullptr, listing.get());
    // The block holds the records plus one terminating record. For the album that is four records
    // and the terminator, so 5 * sizeof(Record) bytes. Any trailing bytes, or a missing record,
    // change this count.
    EXPECT_EQ((expected.size() + 1) * sizeof(Record), listing.bytes());
    // The records are read out of the listing block. Their count is checked before indexing, so a
    // short listing fails here instead of reading past the vector.
    const std::vector<Record> records = ListingRecords<Record>(listing);
    ASSERT_EQ(expected.size(), records.size());
    // Expected and actual records are paired by order. A listing with the right records in another
    // order fails.
    for (size_t i = 0; i < expected.size(); ++i) ExpectRecord(expected[i], records[i], archiveTime);
}

// What the record variables hold before a call, to show an export left
// them alone.
template <typename Record>
Record Untouched() {
    // Every byte, padding included, gets 0xCD. A byte-wise comparison then shows any write, even
    // one of zeros or of the same field value.
    Record record;
    std::memset(&record, 0xCD, sizeof record);
    return record;
}

template <typename Record>
bool SameBytes(const Record& a, const Record& b) {
    // The comparison covers the whole object, padding included. That is meaningful only because
    // Untouched fills every byte.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Each test gets its own PluginUnderTest, and with it its own tool double, run log and settings.
class QueryExports : public testing::Test {
protected:
    // Without the loaded plug-in every export call below would go through nothing, so the test
    // stops here with the loader's error.
    void SetUp() override { ASSERT_TRUE(plugin.loaded()) << plugin.error(); }

    // The double the plug-in runs by default. Its run log is what the tests compare against.
    ToolDouble& tool() { return plugin.tool(); }

    // An archive file whose listing the double plays back.
    std::wstring Archive(const std::wstring& name, const std::vector<ListedEntry>& entries = kAlbum) {
        // The listing is scripted under the archive's name before the file is written. The
        // returned path is the one passed to the exports.
        tool().ScriptListing(name, entries);
        return plugin.WriteArchive(name);
    }

    // The logged command line of the verbose "tvf" run, which is the run the probe makes.
    std::wstring Probe(const std::wstring& archive) const { return plugin.tool().ListCommand(L"tvf", archive); }
    // The runs of `times` listings: each the probe, whose verbose listing
    // the listing keeps, then the name listing.
    std::vector<std::wstring> ListingRuns(const std::wstring& archive, int times = 1) const {
        // The expected run log is built as pairs, verbose then names. For example, times = 3 gives
        // six entries: probe, names, probe, names, probe, names.
        std::vector<std::wstring> runs;
        for (int i = 0; i < times; ++i) {
            // Both commands come from the double, so the expected strings match its log byte for
            // byte.
            runs.insert(runs.end(), {Probe(archive), plugin.tool().ListCommand(L"tf", archive)});
        }
        // The pairs are returned in call order, matching the order in which Runs() logs them.
        return runs;
    }

    // Declared last, so the fixture's helper methods can use it once SetUp has checked that it
    // loaded.
    PluginUnderTest plugin;
};

// ---------------------------------------------------------------- GetArchiveInfoW / GetArchiveInfo

TEST_F(QueryExports, WideListingHoldsEveryFileInOrderWithTheArchiveTime) {
    // The path comes back from WriteArchive with kAlbum scripted for it.
    const std::wstring archive = Archive(L"album.tar");
    HostBlock listing;
    // The arguments are path, offset 0, flag 0 (input from a file) and the variable that receives
    // the block. 0 is success.
    ASSERT_EQ(0, plugin->GetArchiveInfoW(archive.c_str(), 0, 0, listing.out()));
    // The whole block is checked against the album's four records and the default archive time.
    ExpectListing<fileInfoW>(kAlbumRecords, listing);
}

// The narrow export is given the same archive through its narrow path.
TEST_F(QueryExports, NarrowListingHoldsTheSameRecords) {
    const std::wstring archive = Archive(L"album.tar");
    HostBlock listing;
    // Narrow turns the wide path into the host's narrow text, so both exports read the same file.
    ASSERT_EQ(0, plugin->GetArchiveInfo(Narrow(archive).c_str(), 0, 0, listing.out()));
    // The same four records are expected, but in the narrow record's layout.
    ExpectListing<fileInfo>(kAlbumRecords, listing);
}

TEST_F(QueryExports, RecordsCarryTheArchiveFilesOwnLastWriteTime) {
    // The times are zero, one day, a ten-digit time, and 2147483647, the largest signed 32-bit
    // value. Each is set as the archive file's last write time.
    const int64_t times[] = {0, 86400, 1234567890, 2147483647};
    for (int64_t time : times) {
        // The same name is scripted and rewritten on each pass, so only the time changes between
        // passes.
        tool().ScriptListing(L"dated.tar", {{L"a.txt", 1}});
        // The third argument sets the file's last write time, which the records must carry instead
        // of kArchiveTime.
        const std::wstring archive = plugin.WriteArchive(L"dated.tar", kArchiveBytes, time);
        HostBlock wide;
        HostBlock narrow;
        // Each assertion carries the time, so a failing pass names its value.
        ASSERT_EQ(0, plugin->GetArchiveInfoW(archive.c_str(), 0, 0, wide.out())) << time;
        ASSERT_EQ(0, plugin->GetArchiveInfo(Narrow(archive).c_str(), 0, 0, narrow.out())) << time;
        // A one-entry listing is enough: every record carries the same archive time.
        ExpectListing<fileInfoW>({{0, L"a.txt", 1}}, wide, time);
        ExpectListing<fileInfo>({{0, L"a.txt", 1}}, narrow, time);
    }
}

// The archive is written again while its names are listed (after the probe,
// whose listing serves): the records carry the time it has at the end, and
// an entry is not taken from what was listed of it, but listed afresh.
TEST_F(QueryExports, AnArchiveWrittenWhileItsNamesAreListedGetsItsNewTimeAndIsListedAfreshForAnEntry) {
    // This name keys both the double's scripts and the archive file.
    const std::wstring name = L"moving.tar";
    const std::wstring archive = Archive(name);
    // readme.txt is given content, so the later entry query has bytes to return.
    tool().ScriptMember(name, L"readme.txt", "twelve bytes");
    // The plug-in is passed this array's address, not a file handle.
    char head[2048] = {};  // an address: the plug-in does not read it
    // The probe runs the verbose listing and answers 1. Its listing is what the following listing
    // would reuse.
    ASSERT_EQ(1, plugin->IsSupportedW(archive.c_str(), reinterpret_cast<DWORD_PTR>(head)));
    // Only the name listing is left to run: it waits at the gate.
    const std::wstring gate = L"quarn-e2e-moving-" + std::to_wstring(::GetCurrentProcessId());
    // Manual-reset events, both unset at first. Being named, they can be opened by the double
    // running in its own process.
    UniqueHandle running(::CreateEventW(nullptr, TRUE, FALSE, (gate + L"-running").c_str()));
    UniqueHandle go(::CreateEventW(nullptr, TRUE, FALSE, (gate + L"-go").c_str()));
    // Both events must exist, or the wait below would return at once.
    ASSERT_TRUE(running && go);
    // The double's name listing for this archive is made to wait on these events. The test waits
    // for "-running" and then sets "-go".
    tool().ScriptGate(name, gate);
    // The run log is cleared, so only the runs of this listing are compared.
    tool().ClearRuns();
    // -100 is not a code any export returns here. If the thread never assigned a result, the check
    // below shows it.
    int result = -100;
    HostBlock listing;
    // The listing runs on its own thread because the call does not return until the gate opens.
    std::thread lister([&] { result = plugin->GetArchiveInfoW(archive.c_str(), 0, 0, listing.out()); });
    // The wait is bounded at 60 seconds, and its outcome is only asserted after the join. An
    // ASSERT that returned with the thread still joinable would end the whole process.
    const bool runStarted = ::WaitForSingleObject(running.get(), 60000) == WAIT_OBJECT_0;
    // The same bytes are written with a time one minute later, while the name listing is held at
    // the gate.
    plugin.WriteArchive(name, kArchiveBytes, kArchiveTime + 60);
    ::SetEvent(go.get());
    // Joining happens before any assertion, so every path out of the test leaves the thread
    // finished.
    lister.join();
    ASSERT_TRUE(runStarted);
    // The only logged run is the name listing: the probe's verbose listing served, even though the
    // file was rewritten during the run.
    EXPECT_EQ(std::vector<std::wstring>{tool().ListCommand(L"tf", archive)}, tool().Runs());
    // The result is checked only after the run log, so a failed listing still reports which runs
    // were made.
    ASSERT_EQ(0, result);
    // The records carry the time the file had when the name listing ended: kArchiveTime + 60.
    ExpectListing<fileInfoW>(kAlbumRecords, listing, kArchiveTime + 60);

    // The log is cleared again, so the runs of the entry query alone can be searched.
    tool().ClearRuns();
    // GetFileW writes a local memory handle into this variable, which the test frees.
    HLOCAL entry = nullptr;
    // Entry 2 is readme.txt by position in kAlbumRecords. The handle's address is passed as the
    // destination.
    ASSERT_EQ(0, plugin->GetFileW(archive.c_str(), 2, reinterpret_cast<LPWSTR>(&entry), 0x100, nullptr, 0));
    // LocalSize gives the block's size, so the check needs the block to be exactly the twelve
    // bytes of content.
    EXPECT_EQ("twelve bytes", std::string(static_cast<const char*>(entry), ::LocalSize(entry)));
    ::LocalFree(entry);
    // The runs are copied out once, so the search below works on a single snapshot.
    const std::vector<std::wstring> runs = tool().Runs();
    // A name listing of this archive must be among the runs, so the entry was not taken from the
    // listing made under the rewrite.
    EXPECT_NE(runs.end(), std::find(runs.begin(), runs.end(), tool().ListCommand(L"tf", archive)))
        << "the entry is found in a listing of its own";
}

// A host steps through a listing by the record size of its own width (828 or
// 428 bytes for 32-bit hosts, 848 or 448 for 64-bit ones) and reads each field
// at its fixed place. The archive was last written in 2106, past what 32 bits
// hold: a 64-bit host reads the whole time, a 32-bit one its low 32 bits.
TEST_F(QueryExports, HostSteppingThroughTheListingByItsRecordSizeFindsEveryField) {
    // This value is 2^32 + 5, so its low 32 bits are 5. That is the time a 32-bit host reads.
    constexpr int64_t kAfter32Bits = 4294967301;  // 2106-02-07 06:28:21 UTC
    // The album is scripted for its own name, so this test's archive is apart from the others.
    tool().ScriptListing(L"layout.tar", kAlbum);
    // The file's last write time is set past 32 bits.
    const std::wstring archive = plugin.WriteArchive(L"layout.tar", kArchiveBytes, kAfter32Bits);
    // On a 64-bit host the whole value is expected; on a 32-bit host only 5 is.
    const uint64_t expectedTime = kHost64 ? 4294967301u : 5u;
    // Both the wide and the narrow listing are checked against the host-width layout tables.
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        // The layout gives the record size and each field's offset and width for this host.
        const RecordLayout& layout = wide ? kHostWide : kHostNarrow;
        HostBlock listing;
        ASSERT_EQ(0, wide ? plugin->GetArchiveInfoW(archive.c_str(), 0, 0, listing.out())
                          : plugin->GetArchiveInfo(Narrow(archive).c_str(), 0, 0, listing.out()));
        // The album's four records and the terminator are expected. On a 64-bit wide host that is
        // 5 * 848 = 4240 bytes.
        ASSERT_EQ((kAlbumRecords.size() + 1) * layout.size, listing.bytes());
        // The block is read as raw bytes, the way a host that knows only offsets reads it.
        const auto* block = static_cast<const unsigned char*>(listing.get());
        for (size_t i = 0; i < kAlbumRecords.size(); ++i) {
            const ExpectedRecord& expected = kAlbumRecords[i];
            SCOPED_TRACE(test::Utf8(expected.filename));
            // Record i starts i * layout.size bytes in. This is exactly the stepping a host does.
            const unsigned char* record = block + i * layout.size;
            // The first byte is 'T' in both forms: in UTF-16 little-endian the low byte of 'T'
            // comes first.
            EXPECT_EQ('T', record[0]);
            // A number of layout.numberBytes width is read at the field's offset.
            EXPECT_EQ(expected.position, NumberAt(record + layout.position, layout.numberBytes));
            // The compressed size holds the same value as the file size, since the tool's listing
            // gives one size per entry.
            EXPECT_EQ(expected.size, NumberAt(record + layout.compsize, layout.numberBytes));
            // The file size is read at its own offset with the same width.
            EXPECT_EQ(expected.size, NumberAt(record + layout.filesize, layout.numberBytes));
            // The timestamp is read at the host's width, so a 32-bit host sees only the low 32
            // bits.
            EXPECT_EQ(expectedTime, NumberAt(record + layout.timestamp, layout.numberBytes));
            // The path field's first text unit must be zero, since no folder parts were asked for.
            EXPECT_EQ(0u, NumberAt(record + layout.path, layout.textUnitBytes));
            // The album's names are ASCII: one unit per letter in both forms.
            for (size_t unit = 0; unit <= expected.filename.size(); ++unit) {
                // Past the name's last letter, the expected unit is the terminator.
                const wchar_t letter = unit < expected.filename.size() ? expected.filename[unit] : L'\0';
                // Each unit is read at layout.textUnitBytes width: two bytes in the wide record,
                // one in the narrow.
                EXPECT_EQ(static_cast<uint64_t>(letter),
                          NumberAt(record + layout.filename + unit * layout.textUnitBytes, layout.textUnitBytes))
                    << "unit " << unit;
            }
            // The four CRC bytes are zero.
            EXPECT_EQ(0u, NumberAt(record + layout.crc, 4));
            // Every byte from layout.padding to the end of the record is zero.
            for (size_t at = layout.padding; at < layout.size; ++at) EXPECT_EQ(0, record[at]) << "padding " << at;
        }
        // The terminating record starts with a zero byte, where a real record has 'T'.
        EXPECT_EQ(0, block[kAlbumRecords.size() * layout.size]) << "the terminating record";
    }
}

// The archive name has a blank in it, so the logged command lines must carry it whole.
TEST_F(QueryExports, EveryListingRunsTheToolTwiceAndLeavesNoCaptureBehind) {
    // The album is scripted for this name with the blank.
    const std::wstring archive = Archive(L"album one.tar");
    HostBlock first;
    HostBlock second;
    HostBlock narrow;
    // The first listing is made with nothing cached.
    ASSERT_EQ(0, plugin->GetArchiveInfoW(archive.c_str(), 0, 0, first.out()));
    // One listing means one verbose run, then one name run.
    EXPECT_EQ(ListingRuns(archive), tool().Runs());
    // No capture of the tool's output is left in the work folder after the listing.
    EXPECT_EQ(std::vector<std::wstring>{}, PluginUnderTest::WorkFolderEntries());

    // The second wide listing is not served from the first one.
    ASSERT_EQ(0, plugin->GetArchiveInfoW(archive.c_str(), 0, 0, second.out()));
    // Nor is the narrow listing served from either wide listing.
    ASSERT_EQ(0, plugin->GetArchiveInfo(Narrow(archive).c_str(), 0, 0, narrow.out()));
    // Three listings, each making both runs, give six runs in all.
    EXPECT_EQ(ListingRuns(archive, 3), tool().Runs());
    // After three listings the work folder is still empty.
    EXPECT_EQ(std::vector<std::wstring>{}, PluginUnderTest::WorkFolderEntries());
}

TEST_F(QueryExports, WhatTheToolSaysOnStandardErrorNeverReadsAsAnEntry) {
    // The verbose listing is the probe's run, whose standard error the probe
    // reads: none of it may pair with a name line.
    std::string manyWarnings;
    // Twenty warning lines are more lines than the album has entries, so they cannot simply be
    // paired off one by one.
    for (int i = 0; i < 20; ++i) manyWarnings += "tar.exe: Damaged tar archive\r\n";
    // Each case gives the standard error of the verbose run and of the name run.
    const struct {
        const char* what;
        std::string verboseErrors;
        std::string nameErrors;
    } cases[] = {
        {"a warning", "tar.exe: Damaged tar archive\r\n", ""},
        {"more lines than entries", manyWarnings, ""},
        {"a line without line end", "tar.exe: Retrying", ""},
        {"a listing-like line", VerboseListing({{L"ghost.jpg", 999}}), ""},
        {"the complaint from the name listing only", "", std::string(kUnrecognisedComplaint) + "\r\n"},
    };
    // Each case uses its own archive, so the scripts of one do not reach the next.
    for (const auto& c : cases) {
        // The trace names the kind of noise being tried.
        SCOPED_TRACE(c.what);
        // The case's index comes from its address within the array, giving noisy0.tar to
        // noisy4.tar.
        const std::wstring name = L"noisy" + std::to_wstring(&c - cases) + L".tar";
        // The album is scripted for each case's own archive name.
        const std::wstring archive = Archive(name);
        // The "tvf.err" and "tf.err" keys set what each run writes to standard error. The standard
        // outputs stay the album's listing.
        tool().Script(name, L"tvf.err", c.verboseErrors);
        tool().Script(name, L"tf.err", c.nameErrors);
        // Both record widths are listed for each case.
        HostBlock wide;
        HostBlock narrow;
        // The noise must not make the listing fail.
        ASSERT_EQ(0, plugin->GetArchiveInfoW(archive.c_str(), 0, 0, wide.out()));
        ASSERT_EQ(0, plugin->GetArchiveInfo(Narrow(archive).c_str(), 0, 0, narrow.out()));
        // The noise adds no record: both listings hold exactly the album.
        ExpectListing<fileInfoW>(kAlbumRecords, wide);
        ExpectListing<fileInfo>(kAlbumRecords, narrow);
        // The record starts zeroed; only the return code is checked.
        fileInfoW record{};
        // ghost.jpg appears only in the noise, so a lookup by that name must fail with -1.
        EXPECT_EQ(-1, plugin->GetFileInfoW(archive.c_str(), 0, L"ghost.jpg", 0, &record));
    }
    // Noisy runs leave no capture in the work folder either.
    EXPECT_EQ(std::vector<std::wstring>{}, PluginUnderTest::WorkFolderEntries());
}

TEST_F(QueryExports, SizeLimitLeavesOutLargerEntriesAndStaysWithinItsBounds) {
    // The sizes sit on either side of 1 MiB (1048576), 64 MiB (67108864) and 2047 MiB
    // (2146435072), plus 4 GiB, which is past what a 32-bit size holds.
    const std::vector<ListedEntry> sizes = {
        {L"one.bin", 1},
        {L"1mib.bin", 1048576},
        {L"1mib+1.bin", 1048577},
        {L"64mib.bin", 67108864},
        {L"64mib+1.bin", 67108865},
        {L"2047mib.bin", 2146435072},
        {L"2047mib+1.bin", 2146435073},
        {L"4gib.bin", 4294967296},
    };
    // Without a maxMB setting the cut is the same as with 64: 64mib.bin is listed, 64mib+1.bin is
    // not.
    const std::vector<std::wstring> upTo64MiB = {L"one.bin", L"1mib.bin", L"1mib+1.bin", L"64mib.bin"};
    // Both 2047 and 5000 give this list, so a larger setting lists no more than 2047. 4gib.bin
    // appears in no case.
    const std::vector<std::wstring> upTo2047MiB = {L"one.bin",     L"1mib.bin",    L"1mib+1.bin",
                                                   L"64mib.bin",   L"64mib+1.bin", L"2047mib.bin"};
    // A nullopt maxMB writes no such setting.
    const struct {
        std::optional<std::wstring> maxMB;
        std::vector<std::wstring> listed;
    } cases[] = {
        {std::nullopt, upTo64MiB},
        {L"64", upTo64MiB},
        {L"1", {L"one.bin", L"1mib.bin"}},
        {L"0", {}},
        {L"-3", {}},
        {L"2047", upTo2047MiB},
        {L"5000", upTo2047MiB},
    };
    // One archive serves every case; only the settings change between passes.
    const std::wstring archive = Archive(L"sizes.tar", sizes);
    // Each case sets its own limit before listing.
    for (const auto& c : cases) {
        // The trace shows "(none)" when no maxMB is written.
        SCOPED_TRACE("maxMB=" + test::Utf8(c.maxMB.value_or(L"(none)")));
        // The settings' fields are dir, maxMB and ext, in that order. Only maxMB is written here.
        plugin.WriteSettings({std::nullopt, c.maxMB, std::nullopt});
        HostBlock listing;
        // Even a limit that leaves nothing out, such as "0" or "-3", is a successful empty
        // listing.
        ASSERT_EQ(0, plugin->GetArchiveInfoW(archive.c_str(), 0, 0, listing.out()));
        std::vector<std::wstring> listed;
        // Only names are compared. Order matters, since the expected lists follow the archive's
        // order.
        for (const fileInfoW& record : ListingRecords<fileInfoW>(listing)) listed.push_back(FilenameOf(record));
        // The listed names must match the case's expected list in order.
        EXPECT_EQ(c.listed, listed);
        // With nothing admitted, the block is the terminator alone: one record's bytes.
        EXPECT_EQ((c.listed.size() + 1) * sizeof(fileInfoW), listing.bytes());
    }
}

// The host's current folder for a scope.
class CurrentFolder {
public:
    // The previous folder is kept only when it fit in the buffer.
    explicit CurrentFolder(const std::wstring& folder) {
        wchar_t previous[MAX_PATH];
        // GetCurrentDirectoryW returns the length without the terminator on success. When the
        // buffer is too small, it returns the size needed, terminator included.
        const DWORD units = ::GetCurrentDirectoryW(MAX_PATH, previous);
        // 0 means failure, and a length of MAX_PATH or more means it did not fit. In both cases
        // nothing is saved, so nothing is restored.
        if (units > 0 && units < MAX_PATH) previous_ = previous;
        // Whether the switch succeeded is kept for the test to assert. A failed switch would make
        // the test prove nothing.
        changed_ = ::SetCurrentDirectoryW(folder.c_str()) != 0;
    }
    // The old folder is restored only when it was saved, so a failed read leaves the process in
    // the test's folder.
    ~CurrentFolder() {
        if (!previous_.empty()) ::SetCurrentDirectoryW(previous_.c_str());
    }
    // Copies are deleted: two copies would each restore the folder at their end.
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;
    // The test asserts this before relying on the switched folder.
    bool changed() const { return changed_; }

private:
    // Empty when the previous folder could not be read in full.
    std::wstring previous_;
    // False until SetCurrentDirectoryW succeeds in the constructor.
    bool changed_ = false;
};

// A tool path that is not absolute would be found in the host's current
// folder, often the folder being browsed. A relative "dir" is the folder
// beside the plug-in; an empty or blank one is the default folder (which
// under Wine holds no tar.exe). The tar.exe planted in the current folder
// never runs.
TEST_F(QueryExports, ATarExeInTheCurrentFolderNeverRuns) {
    // The decoy is a double scripted with the album, so it would list it if it were run.
    ToolDouble decoy(plugin.root() + L"\\browsed");
    // A double that failed to set up cannot log runs, so the test stops with its error.
    ASSERT_TRUE(decoy.ready()) << decoy.error();
    // The decoy knows the archive, so running it would succeed and not fail unseen.
    decoy.ScriptListing(L"album.tar", kAlbum);
    // The plug-in's folder is its path up to the last backslash.
    const std::wstring pluginFolder = plugin.pluginPath().substr(0, plugin.pluginPath().find_last_of(L'\\'));
    // The "tools" folder beside the plug-in, which a relative dir of "tools" names.
    ToolDouble relative(pluginFolder + L"\\tools");
    // The relative double must be ready before its runs are compared.
    ASSERT_TRUE(relative.ready()) << relative.error();
    // The double beside the plug-in is scripted with the album too, so its listing can be checked
    // in full.
    relative.ScriptListing(L"album.tar", kAlbum);
    // The archive is written after both doubles are scripted.
    const std::wstring archive = plugin.WriteArchive(L"album.tar");
    // From here to the end of the test, the current folder is the decoy's folder.
    CurrentFolder current(decoy.folder());
    // The rest of the test proves nothing unless the switch succeeded.
    ASSERT_TRUE(current.changed());

    // dir is written as raw settings text, with the relative value "tools".
    plugin.WriteSettingsText(L"[UserSetting]\r\ndir=tools\r\n");
    HostBlock listing;
    // With dir=tools the listing succeeds.
    ASSERT_EQ(0, plugin->GetArchiveInfoW(archive.c_str(), 0, 0, listing.out()));
    // The listing comes from the double in the "tools" folder, not from the decoy.
    ExpectListing<fileInfoW>(kAlbumRecords, listing);
    // Both runs went to the tools folder beside the plug-in.
    EXPECT_EQ(std::vector<std::wstring>({relative.ListCommand(L"tvf", archive), relative.ListCommand(L"tf", archive)}),
              relative.Runs());

    // The remaining checks need the default folder to hold no tar.exe.
    if (test::Exists(L"C:\\Windows\\System32\\tar.exe")) {
        GTEST_SKIP() << "the default folder holds a tar.exe, which an empty dir runs";
    }
    // An address, not a handle, is passed to IsSupportedW.
    const char head[2048] = {};  // an address: the plug-in does not read it
    // An empty dir and a blanks-only dir are both tried.
    for (const wchar_t* dir : {L"dir=\r\n", L"dir=   \r\n"}) {
        SCOPED_TRACE(test::Utf8(dir));
        // The section header is written again with each dir value.
        plugin.WriteSettingsText(std::wstring(L"[UserSetting]\r\n") + dir);
        // With no tool to run, the probe answers 0.
        EXPECT_EQ(0, plugin->IsSupportedW(archive.c_str(), reinterpret_cast<DWORD_PTR>(head)));
        HostBlock refused;
        // The listing fails too, and allocates nothing.
        EXPECT_NE(0, plugin->GetArchiveInfoW(archive.c_str(), 0, 0, refused.out()));
    }
    // This check covers the whole test: the decoy logged no run at any point.
    EXPECT_EQ(std::vector<std::wstring>{}, decoy.Runs()) << "the tar.exe in the current folder ran";
}

// The tool sits in a folder whose path contains a blank.
TEST_F(QueryExports, ToolInAFolderWithBlanksIsRunByItsQuotedPath) {
    // "my tools" puts the blank in the folder part of the tool's path.
    ToolDouble spaced(plugin.root() + L"\\my tools");
    // The double must be ready before it is scripted.
    ASSERT_TRUE(spaced.ready()) << spaced.error();
    // A program at the path's part before the blank, which the system would
    // try first for an unquoted command line: only the tool itself may run.
    // The decoy is the double too, and would log into its own folder.
    const std::wstring decoyLog = plugin.root() + L"\\log.txt";
    // A copy of the double is placed as my.exe beside "my tools". An unquoted command line
    // starting "...\my tools\tar.exe" would be tried as "...\my.exe" first. The last argument lets
    // an earlier file be overwritten.
    ASSERT_TRUE(::CopyFileW(spaced.path().c_str(), (plugin.root() + L"\\my.exe").c_str(), FALSE));
    // Only the spaced double is scripted with the album.
    spaced.ScriptListing(L"album.tar", kAlbum);
    // dir is set to the spaced folder. maxMB and ext are not written.
    plugin.WriteSettings({spaced.folder(), std::nullopt, std::nullopt});
    // The archive is written after dir is set.
    const std::wstring archive = plugin.WriteArchive(L"album.tar");
    HostBlock listing;
    // The listing must succeed through the quoted path.
    ASSERT_EQ(0, plugin->GetArchiveInfoW(archive.c_str(), 0, 0, listing.out()));
    // The records are the spaced double's album.
    ExpectListing<fileInfoW>(kAlbumRecords, listing);
    // The copy would log beside itself in the root. Its log must not exist.
    EXPECT_FALSE(test::Exists(decoyLog)) << "the decoy was started";
    // The tool's runtime takes the quoted path whole as its program name.
    EXPECT_EQ(std::vector<std::wstring>({spaced.ListCommand(L"tvf", archive), spaced.ListCommand(L"tf", archive)}),
              spaced.Runs());
}

// With no "dir" and no tar.exe in the system's folder (Wine has none), the
// tar.exe beside the plug-in runs; a "dir" that is set is obeyed even when
// it holds no tool and the one beside the plug-in would answer.
TEST_F(QueryExports, WithoutAToolFolderTheToolBesideThePlugInRuns) {
    // The system folder's tar.exe would be found first, so the test is skipped when it exists.
    if (test::Exists(L"C:\\Windows\\System32\\tar.exe")) {
        GTEST_SKIP() << "the system's folder holds a tar.exe, which comes first";
    }
    // The plug-in's folder is its path up to the last backslash.
    const std::wstring pluginFolder = plugin.pluginPath().substr(0, plugin.pluginPath().find_last_of(L'\\'));
    // The double planted beside the plug-in.
    ToolDouble beside(pluginFolder);
    // A double that is not ready cannot log runs.
    ASSERT_TRUE(beside.ready()) << beside.error();
    // The album is scripted for the double beside the plug-in.
    beside.ScriptListing(L"album.tar", kAlbum);
    // The fixture's double is scripted too, so it would answer if the plug-in turned to it.
    tool().ScriptListing(L"album.tar", kAlbum);
    // The archive is written once; both parts of the test use it.
    const std::wstring archive = plugin.WriteArchive(L"album.tar");

    // The settings hold maxMB but no dir key.
    plugin.WriteSettingsText(L"[UserSetting]\r\nmaxMB=64\r\n");
    HostBlock listing;
    // The listing runs the tool beside the plug-in.
    ASSERT_EQ(0, plugin->GetArchiveInfoW(archive.c_str(), 0, 0, listing.out()));
    // The full album comes back from that tool.
    ExpectListing<fileInfoW>(kAlbumRecords, listing);
    // Both runs went to the double beside the plug-in.
    EXPECT_EQ(std::vector<std::wstring>({beside.ListCommand(L"tvf", archive), beside.ListCommand(L"tf", archive)}),
              beside.Runs());
    // The fixture's double was not run.
    EXPECT_TRUE(tool().Runs().empty());

    // Cleared, so the second part shows whether it runs again.
    beside.ClearRuns();
    // dir names a folder with no tar.exe in it. The tool beside the plug-in would still answer,
    // but must not be used.
    plugin.WriteSettings({plugin.OutputFolder(), std::nullopt, std::nullopt});
    // This listing is expected to be refused.
    HostBlock refused;
    // The failure code is 2, the same code as for an input that is not an archive.
    EXPECT_EQ(2, plugin->GetArchiveInfoW(archive.c_str(), 0, 0, refused.out()));
    // The double beside the plug-in was not tried.
    EXPECT_TRUE(beside.Runs().empty());
}

// An archive that lists nothing admitted is an empty listing; a tool that
// ended with a failure and listed nothing at all could not read the archive,
// which is a read error, while one that failed part way lists what it read.
TEST_F(QueryExports, ArchivesWithNothingToListGiveOnlyTheTerminatorUnlessTheToolFailed) {
    // Two folders and an empty file: nothing in this listing is admitted.
    const std::vector<ListedEntry> folders = {{L"d/", 0}, {L"d/e/", 0}, {L"d/zero.txt", 0}};
    // Each case gives the two outputs, the exit status as text, and the expected return code.
    const struct {
        const char* what;
        std::string names;
        std::string verbose;
        // The exit status is scripted as text; "1" makes the double end with a failure.
        const char* exit;
        int result;
    } cases[] = {
        {"folders and empty files only", NameListing(folders), VerboseListing(folders), "0", 0},
        {"a tool that prints nothing", "", "", "0", 0},
        {"a tool that fails after listing folders", NameListing(folders), VerboseListing(folders), "1", 0},
        {"a tool that fails and prints nothing", "", "", "1", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass reuses empty.tar and overwrites its three scripts.
        tool().Script(L"empty.tar", L"tf", c.names);
        // The verbose output is scripted under the same archive name.
        tool().Script(L"empty.tar", L"tvf", c.verbose);
        // The exit status is scripted too.
        tool().Script(L"empty.tar", L"exit", c.exit);
        // The file is rewritten on each pass, after its scripts.
        const std::wstring archive = plugin.WriteArchive(L"empty.tar");
        HostBlock wide;
        HostBlock narrow;
        // The failing, silent case gives 6, the code that a missing file also gets.
        ASSERT_EQ(c.result, plugin->GetArchiveInfoW(archive.c_str(), 0, 0, wide.out()));
        // The narrow export gives the same code.
        ASSERT_EQ(c.result, plugin->GetArchiveInfo(Narrow(archive).c_str(), 0, 0, narrow.out()));
        // On failure, no block is handed back.
        if (c.result != 0) {
            EXPECT_EQ(nullptr, wide.get());
            EXPECT_EQ(nullptr, narrow.get());
            // There is nothing to parse on failure.
            continue;
        }
        // Success with nothing admitted is a block holding only the terminator.
        ExpectListing<fileInfoW>({}, wide);
        // The narrow block holds only its terminator too.
        ExpectListing<fileInfo>({}, narrow);
    }
    // No capture files remain after any of the cases.
    EXPECT_EQ(std::vector<std::wstring>{}, PluginUnderTest::WorkFolderEntries());
}

TEST_F(QueryExports, LongLinesAndListingsLargerThanOneReadKeepNamesPairedWithSizes) {
    // A name line of 304 characters (longer than any path) among the first,
    // then enough entries that each capture spans several reads.
    const std::wstring longName = std::wstring(150, L'd') + L"/" + std::wstring(149, L'n') + L".bin";
    // The long name is 150 + 1 + 149 + 4 = 304 characters. Its record keeps only the 153
    // characters after the slash.
    std::vector<ListedEntry> entries = {{longName, 111}, {L"after.txt", 222}};
    // The long entry is position 0 and after.txt is position 1.
    std::vector<ExpectedRecord> expected = {{0, std::wstring(149, L'n') + L".bin", 111}, {1, L"after.txt", 222}};
    // The bulk entries take positions 2 to 2001, with sizes 1000 to 2999. Each size is checked
    // against its own name.
    for (uint32_t i = 0; i < 2000; ++i) {
        // Each bulk name is unique because it carries its index.
        const std::wstring name = L"bulk-" + std::to_wstring(i) + L".dat";
        entries.push_back({L"bulk/" + name, 1000 + i});
        // Positions continue after the two entries placed first.
        expected.push_back({i + 2, name, 1000 + i});
    }
    // 2002 entries are scripted under one archive.
    const std::wstring archive = Archive(L"long.tar", entries);
    HostBlock listing;
    // The listing must succeed however large the captured output is.
    ASSERT_EQ(0, plugin->GetArchiveInfoW(archive.c_str(), 0, 0, listing.out()));
    // Every name must still be paired with its own size.
    ExpectListing<fileInfoW>(expected, listing);
}

// The name listing is read while the tool prints it, and the probe's verbose
// listing while it prints that: a tool that prints in pieces, each ending
// anywhere in a line or between its carriage return and line feed, gives
// the same records as one that prints at once, with or without the probe
// just before, and with folder parts.
TEST_F(QueryExports, AListingPrintedInPiecesGivesTheSameRecordsAsOnePrintedAtOnce) {
    const std::wstring longName = std::wstring(150, L'd') + L"/" + std::wstring(149, L'n') + L".bin";
    // "empty/" is a folder and is left out, so 301 of these 302 entries are listed.
    std::vector<ListedEntry> entries = {{longName, 111}, {L"empty/", 0}};
    // Each bulk entry's size is 1000 + i.
    for (uint32_t i = 0; i < 300; ++i) entries.push_back({L"bulk/bulk-" + std::to_wstring(i) + L".dat", 1000 + i});
    // The same entries are scripted under two archives.
    const std::wstring atOnce = Archive(L"at-once.tar", entries);
    // The second archive gets the paced output.
    const std::wstring inPieces = Archive(L"in-pieces.tar", entries);
    // The double prints the in-pieces archive 97 bytes at a time, so piece ends fall at many
    // different places in the lines.
    tool().Script(L"in-pieces.tar", L"pace", "97");
    for (const bool probeFirst : {false, true}) {
        for (const unsigned flag : {0u, 0x80u}) {  // 0x80: folder parts in the path field
            // The trace names whether the probe came first and whether folders were asked for.
            SCOPED_TRACE(std::string(probeFirst ? "after the probe" : "alone") + (flag ? ", with folders" : ""));
            // blocks[0] holds the at-once listing and blocks[1] the in-pieces one.
            std::string blocks[2];
            // An address, not a handle, is passed to the probe.
            char head[2048] = {};  // an address: the plug-in does not read it
            // Counts the archives listed on this pass.
            int n = 0;
            // Both archives are listed under the same probe and flag settings.
            for (const std::wstring& archive : {atOnce, inPieces}) {
                HostBlock listing;
                if (probeFirst) {
                    // With the probe first, the verbose listing comes from the probe's run.
                    EXPECT_EQ(1, plugin->IsSupportedW(archive.c_str(), reinterpret_cast<DWORD_PTR>(head)));
                }
                // flag is passed as the third argument, so the path fields take folder parts or
                // not.
                ASSERT_EQ(0, plugin->GetArchiveInfoW(archive.c_str(), 0, flag, listing.out()));
                // The raw bytes are kept for comparison.
                blocks[n++] = std::string(static_cast<const char*>(listing.get()), listing.bytes());
            }
            // 301 records plus the terminator is 302 records, which equals entries.size() because
            // the folder that was left out balances the terminator.
            EXPECT_EQ((entries.size()) * sizeof(fileInfoW), blocks[0].size());
            // The two blocks must be equal byte for byte.
            EXPECT_TRUE(blocks[0] == blocks[1]) << "the records differ";
        }
    }
    // No captures remain after any pass.
    EXPECT_EQ(std::vector<std::wstring>{}, PluginUnderTest::WorkFolderEntries());
}

TEST_F(QueryExports, ArchiveInfoAnswersInputsItCannotListWithTheirCodes) {
    using Arrange = std::optional<std::wstring> (*)(PluginUnderTest&);
    // Captureless lambdas convert to the function pointer type Arrange.
    const struct {
        const char* what;
        Arrange arrange;  // the path to ask for; nullopt asks with a null path
        int32_t offset;
        std::optional<int> code;  // nullopt: any failure
        // How many tool runs the failed call may make.
        size_t runs;
    } cases[] = {
        {"missing file", [](PluginUnderTest& p) -> std::optional<std::wstring> { return p.ArchivePath(L"none.tar"); },
         0, 6, 0},
        {"a folder",
         [](PluginUnderTest& p) -> std::optional<std::wstring> { return p.root() + L"\\archives"; }, 0, 6, 0},
        {"seven bytes",
         [](PluginUnderTest& p) -> std::optional<std::wstring> {
             p.tool().ScriptListing(L"short.tar", kAlbum);
             // Seven bytes are written, one short of the eight the listing needs.
             return p.WriteArchive(L"short.tar", "1234567");
         },
         0, 2, 0},
        {"offset at the end",
         [](PluginUnderTest& p) -> std::optional<std::wstring> {
             p.tool().ScriptListing(L"a.tar", kAlbum);
             // The 16 bytes leave nothing at offset 16, so the listing is refused without a run.
             return p.WriteArchive(L"a.tar", std::string(16, 'x'));
         },
         16, 2, 0},
        {"offset past the end",
         [](PluginUnderTest& p) -> std::optional<std::wstring> {
             p.tool().ScriptListing(L"a.tar", kAlbum);
             return p.WriteArchive(L"a.tar", std::string(16, 'x'));
         },
         1000, 2, 0},
        {"no archive: the tool complains",
         [](PluginUnderTest& p) -> std::optional<std::wstring> { return p.WriteArchive(L"notes.txt"); }, 0, 2, 1},
        {"a tool folder without tar.exe",
         [](PluginUnderTest& p) -> std::optional<std::wstring> {
             p.tool().ScriptListing(L"a.tar", kAlbum);
             // dir names a folder with no tar.exe in it, so nothing runs.
             p.WriteSettings({p.OutputFolder(), std::nullopt, std::nullopt});
             return p.WriteArchive(L"a.tar");
         },
         0, 2, 0},
        {"null path", [](PluginUnderTest&) -> std::optional<std::wstring> { return std::nullopt; }, 0, std::nullopt,
         0},
        {"path of 300 units",
         [](PluginUnderTest& p) -> std::optional<std::wstring> {
             // The number of x's makes root + "\" + name exactly 300 units, past MAX_PATH.
             return p.root() + L"\\" + std::wstring(300 - p.root().size() - 1, L'x');
         },
         0, std::nullopt, 0},
    };
    // Every case is tried with both widths.
    for (const auto& c : cases) {
        for (bool wide : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (wide ? " (wide)" : " (narrow)"));
            // The log is cleared, so each pass counts only its own runs.
            tool().ClearRuns();
            // Arrange runs on each pass, so its scripts and settings hold for the narrow call too.
            const std::optional<std::wstring> path = c.arrange(plugin);
            // Kept in a variable, so its c_str stays valid through the call.
            const std::string narrowPath = path ? Narrow(*path) : std::string();
            HostBlock listing;
            // A nullopt path passes a null pointer to either export.
            int result = wide ? plugin->GetArchiveInfoW(path ? path->c_str() : nullptr, c.offset, 0, listing.out())
                              : plugin->GetArchiveInfo(path ? narrowPath.c_str() : nullptr, c.offset, 0,
                                                       listing.out());
            // When a specific code is expected, it is checked.
            if (c.code) {
                EXPECT_EQ(*c.code, result);
            } else {
                // Otherwise any non-zero failure is accepted.
                EXPECT_NE(0, result);
            }
            // A failed call hands back no block.
            EXPECT_EQ(nullptr, listing.get());
            // The number of runs matches the case.
            EXPECT_EQ(c.runs, tool().Runs().size());
            // Settings go back to the defaults before the next pass.
            plugin.WriteSettings({});
        }
    }
}

TEST_F(QueryExports, ArchiveAtAnOffsetIsListedWholeWhenEightBytesAreThere) {
    // The path is scripted with the album and first written with the default bytes.
    const std::wstring archive = Archive(L"at-offset.tar");
    // The file is rewritten as 16 bytes, so offset 8 leaves exactly eight.
    plugin.WriteArchive(L"at-offset.tar", std::string(16, 'x'));
    HostBlock listing;
    // The offset is the second argument.
    ASSERT_EQ(0, plugin->GetArchiveInfoW(archive.c_str(), 8, 0, listing.out()));
    // The whole album is listed, even though the call was made at an offset.
    ExpectListing<fileInfoW>(kAlbumRecords, listing);
    // Exactly one verbose run and one name run are made.
    EXPECT_EQ(ListingRuns(archive), tool().Runs());
}

#ifdef _WIN64
// A 64-bit host's offset is taken whole: beyond 4 GiB it never wraps round
// to the start of the file, and beyond 2 GiB the eight bytes are looked for
// where it points. The file is sparse: 3 GiB of nothing and eight bytes.
TEST_F(QueryExports, OffsetsBeyond32BitsAreTakenWhole) {
    // 2^30 bytes.
    constexpr int64_t kGiB = int64_t{1} << 30;
    // The album is scripted, then the file is extended below.
    const std::wstring archive = Archive(L"large.tar");
    {
        // The existing file is opened for writing only, to change its size.
        UniqueFile file(::CreateFileW(archive.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        // Without a valid handle the size cannot be set.
        ASSERT_TRUE(file.valid());
        // Holds the target end of the file.
        LARGE_INTEGER end;
        // With the end at 3 GiB + 8, exactly eight bytes lie from offset 3 GiB onward.
        end.QuadPart = 3 * kGiB + 8;
        // The file pointer is moved to the target end.
        ASSERT_TRUE(::SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN));
        // The file's end is set where the pointer stands.
        ASSERT_TRUE(::SetEndOfFile(file.get()));
    }
    // Changing the size changed the last write time, so it is set back to kArchiveTime.
    ASSERT_TRUE(SetLastWriteTime(archive, kArchiveTime));
    // Each case gives an offset, the expected code and the expected number of runs.
    const struct {
        const char* what;
        int64_t offset;
        int code;
        size_t runs;
    } cases[] = {
        {"eight bytes at 3 GiB", 3 * kGiB, 0, 2},
        {"seven bytes left", 3 * kGiB + 1, 2, 0},
        {"4 GiB, past the end (8 bytes at 0 if wrapped)", 4 * kGiB, 2, 0},
        {"4 GiB + 3 GiB, past the end (8 bytes at 3 GiB if wrapped)", 7 * kGiB, 2, 0},
        {"negative", -1, 6, 0},
        {"negative beyond 32 bits", -4 * kGiB, 6, 0},
    };
    // Every case is tried with both widths.
    for (const auto& c : cases) {
        for (bool wide : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (wide ? " (wide)" : " (narrow)"));
            // The log is cleared for each pass.
            tool().ClearRuns();
            // Under _WIN64, LONG_PTR holds the whole 64-bit offset.
            const LONG_PTR offset = static_cast<LONG_PTR>(c.offset);
            HostBlock listing;
            // A negative offset gives 6 and every refused positive offset gives 2, none with a
            // run.
            EXPECT_EQ(c.code, wide ? plugin->GetArchiveInfoW(archive.c_str(), offset, 0, listing.out())
                                   : plugin->GetArchiveInfo(Narrow(archive).c_str(), offset, 0, listing.out()));
            // The number of runs matches the case.
            EXPECT_EQ(c.runs, tool().Runs().size());
            // Only a successful listing is checked record by record.
            if (c.code == 0) {
                if (wide) ExpectListing<fileInfoW>(kAlbumRecords, listing);
                else ExpectListing<fileInfo>(kAlbumRecords, listing);
            }
        }
    }
}
#endif

TEST_F(QueryExports, ArchiveInfoServesOnlyFileInputAndLeavesTheVariableAlone) {
    // The album archive, which a flag-0 listing would list.
    const std::wstring archive = Archive(L"album.tar");
    // A sentinel value, so any write to the variable shows.
    const HLOCAL untouched = reinterpret_cast<HLOCAL>(0x5A5A5A5A);
    // Every non-zero flag tried is refused, including 0x101.
    for (unsigned flag : {1u, 2u, 3u, 4u, 7u, 0x101u}) {
        // The wide variable is reset to the sentinel on each pass.
        HLOCAL wide = untouched;
        // The narrow variable too.
        HLOCAL narrow = untouched;
        // Each non-zero flag is refused with -1.
        EXPECT_EQ(-1, plugin->GetArchiveInfoW(archive.c_str(), 0, flag, &wide)) << flag;
        // The narrow export refuses the same flags.
        EXPECT_EQ(-1, plugin->GetArchiveInfo(Narrow(archive).c_str(), 0, flag, &narrow)) << flag;
        // The wide variable still holds the sentinel.
        EXPECT_EQ(untouched, wide) << flag;
        // The narrow variable too.
        EXPECT_EQ(untouched, narrow) << flag;
    }
    // A null variable for the block is refused with -1.
    EXPECT_EQ(-1, plugin->GetArchiveInfoW(archive.c_str(), 0, 0, nullptr));
    // The narrow export refuses a null variable as well.
    EXPECT_EQ(-1, plugin->GetArchiveInfo(Narrow(archive).c_str(), 0, 0, nullptr));
    // Not one of these calls ran the tool.
    EXPECT_EQ(std::vector<std::wstring>{}, tool().Runs());
}

// ---------------------------------------------------------------- GetFileInfoW / GetFileInfo

TEST_F(QueryExports, FileInfoFindsAnEntryByItsNameWithoutRegardToCase) {
    // Each case gives a name, the expected code and the record to expect.
    const struct {
        std::wstring name;
        int code;
        std::optional<size_t> record;  // index into kAlbumRecords
    } cases[] = {
        {L"IMG_0001.JPG", 0, 0},
        {L"img_0001.jpg", 0, 0},
        {L"README.TXT", 0, 2},
        {L"img 0002.cr2", 0, 1},
        {L"big.bin", 0, 3},
        {L"photos/IMG_0001.JPG", -1, std::nullopt},  // records hold the bare name
        {L"photos", -1, std::nullopt},               // folders are not listed
        {L"empty.txt", -1, std::nullopt},            // nor are empty files
        {L"IMG_0001", -1, std::nullopt},
        {L"missing.jpg", -1, std::nullopt},
    };
    // The album archive is searched by name.
    const std::wstring archive = Archive(L"album.tar");
    for (const auto& c : cases) {
        SCOPED_TRACE(test::Utf8(c.name));
        // Both records start zeroed.
        fileInfoW wide{};
        fileInfo narrow{};
        // The arguments are path, offset, the name sought, flag and the record to fill.
        EXPECT_EQ(c.code, plugin->GetFileInfoW(archive.c_str(), 0, c.name.c_str(), 0, &wide));
        // The narrow export gets the name converted to narrow text.
        EXPECT_EQ(c.code, plugin->GetFileInfo(Narrow(archive).c_str(), 0, Narrow(c.name).c_str(), 0, &narrow));
        // Only found entries are checked against the album's records.
        if (c.record) {
            // The wide record is checked against the album record.
            ExpectRecord(kAlbumRecords[*c.record], wide, kArchiveTime);
            // The narrow record too.
            ExpectRecord(kAlbumRecords[*c.record], narrow, kArchiveTime);
        }
    }
}

TEST_F(QueryExports, FileInfoWithAnEmptyNameFindsTheEntryByPosition) {
    // The album archive is searched by position.
    const std::wstring archive = Archive(L"album.tar");
    // Positions 0 to 3 exist. 4 is just past the last, and 99 is far past it.
    for (uint32_t position : {0u, 1u, 3u, 4u, 99u}) {
        // The trace names the position.
        SCOPED_TRACE(position);
        // 4 and 99 are past the album's four records, so they give -1.
        const int expected = position < kAlbumRecords.size() ? 0 : -1;
        fileInfoW wide{};
        fileInfo narrow{};
        // The position asked for is passed in the record itself.
        wide.position = narrow.position = position;
        // An empty name asks by the position held in the record.
        EXPECT_EQ(expected, plugin->GetFileInfoW(archive.c_str(), 0, L"", 0, &wide));
        // The narrow export uses an empty narrow name.
        EXPECT_EQ(expected, plugin->GetFileInfo(Narrow(archive).c_str(), 0, "", 0, &narrow));
        // Only found entries are checked.
        if (expected == 0) {
            // The wide record is checked against the album record at that position.
            ExpectRecord(kAlbumRecords[position], wide, kArchiveTime);
            // The narrow record too.
            ExpectRecord(kAlbumRecords[position], narrow, kArchiveTime);
        }
    }
}

TEST_F(QueryExports, FileInfoRefusesWhatItCannotAnswerAndLeavesTheRecordAlone) {
    // The album archive, for the cases that do list.
    const std::wstring archive = Archive(L"album.tar");
    // No listing is scripted for notes.txt, so the double complains.
    const std::wstring notes = plugin.WriteArchive(L"notes.txt");  // the tool complains
    // A 200-unit name is refused with -1.
    const std::wstring name200(200, L'n');
    // A 400-unit name too.
    const std::wstring name400(400, L'n');
    const struct {
        const char* what;
        std::wstring path;
        const wchar_t* name;
        unsigned flag;
        int code;
        bool wideUntouched;  // the wide record takes the name asked for before the search
    } cases[] = {
        {"name of 200 units", archive, name200.c_str(), 0, -1, true},
        {"name of 400 units", archive, name400.c_str(), 0, -1, true},
        {"null name", archive, nullptr, 0, -1, true},
        {"input other than a file", archive, L"readme.txt", 1, -1, true},
        {"input kind 7", archive, L"readme.txt", 7, -1, true},
        {"missing archive", plugin.ArchivePath(L"none.tar"), L"readme.txt", 0, 6, false},
        {"no archive", notes, L"readme.txt", 0, 2, false},
        {"no such entry", archive, L"missing.jpg", 0, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The record is filled with 0xCD first.
        fileInfoW wide = Untouched<fileInfoW>();
        // The narrow record too.
        fileInfo narrow = Untouched<fileInfo>();
        // Kept in a variable, so its c_str stays valid.
        const std::string narrowName = c.name != nullptr ? Narrow(c.name) : std::string();
        // The wide export is called with the case's arguments.
        EXPECT_EQ(c.code, plugin->GetFileInfoW(c.path.c_str(), 0, c.name, c.flag, &wide));
        // A null name passes null to the narrow export too.
        EXPECT_EQ(c.code, plugin->GetFileInfo(Narrow(c.path).c_str(), 0, c.name != nullptr ? narrowName.c_str() : nullptr,
                                              c.flag, &narrow));
        // No case writes any byte of the narrow record.
        EXPECT_TRUE(SameBytes(Untouched<fileInfo>(), narrow));
        // The wide record is checked only where it is expected to be untouched.
        if (c.wideUntouched) {
            // Where the record may take the name first, it is not compared.
            EXPECT_TRUE(SameBytes(Untouched<fileInfoW>(), wide));
        }
    }
    // A null record is refused with -1.
    EXPECT_EQ(-1, plugin->GetFileInfoW(archive.c_str(), 0, L"readme.txt", 0, nullptr));
    // The narrow export refuses a null record too.
    EXPECT_EQ(-1, plugin->GetFileInfo(Narrow(archive).c_str(), 0, "readme.txt", 0, nullptr));
}

TEST_F(QueryExports, FileInfoListsTheArchiveAfreshEvenRightAfterAListing) {
    // One archive serves the listing and both queries.
    const std::wstring archive = Archive(L"album.tar");
    HostBlock listing;
    // The records start zeroed.
    fileInfoW wide{};
    fileInfo narrow{};
    // The listing comes first.
    ASSERT_EQ(0, plugin->GetArchiveInfoW(archive.c_str(), 0, 0, listing.out()));
    // The wide query runs right after the listing.
    ASSERT_EQ(0, plugin->GetFileInfoW(archive.c_str(), 0, L"readme.txt", 0, &wide));
    // Then the narrow query.
    ASSERT_EQ(0, plugin->GetFileInfo(Narrow(archive).c_str(), 0, "readme.txt", 0, &narrow));
    // The listing and each record query made both runs: six runs in all.
    EXPECT_EQ(ListingRuns(archive, 3), tool().Runs());
    // No capture is left behind.
    EXPECT_EQ(std::vector<std::wstring>{}, PluginUnderTest::WorkFolderEntries());
}

// ---------------------------------------------------------------- GetPluginInfoW / GetPluginInfo

// Windows' file properties (and viewers) show the version resource: the
// project's version, and which width of plug-in the file is.
TEST_F(QueryExports, PluginFileCarriesTheProjectsVersionAndItsWidth) {
    // The version resource is read from the built plug-in file.
    const std::wstring path = plugin.pluginPath();
    // An out value the size query writes; nothing reads it here.
    DWORD ignored = 0;
    // 0 means the file has no version resource.
    const DWORD bytes = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    // The version block cannot be read without a size.
    ASSERT_NE(0u, bytes) << "no version resource";
    // A buffer of the size the query reported.
    std::vector<unsigned char> info(bytes);
    // The version block is read into the buffer.
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, bytes, info.data()));

    // Receives a pointer into the buffer.
    void* value = nullptr;
    UINT length = 0;
    // "\\" selects the fixed VS_FIXEDFILEINFO part.
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", &value, &length));
    // The fixed part must be complete before it is read.
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    // The fixed part is read in place from the buffer.
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    // MAKELONG puts its second argument in the high word. Version 1.2.3, for example, would give
    // 0x00010002 here and 0x00030000 below.
    const DWORD high = MAKELONG(QUARN_VERSION_MINOR, QUARN_VERSION_MAJOR);
    // The patch number goes in the high word, with zero below it.
    const DWORD low = MAKELONG(0, QUARN_VERSION_PATCH);
    // The file version's high half.
    EXPECT_EQ(high, fixed->dwFileVersionMS);
    // The file version's low half.
    EXPECT_EQ(low, fixed->dwFileVersionLS);
    // The product version carries the same numbers.
    EXPECT_EQ(high, fixed->dwProductVersionMS);
    // The product version's low half.
    EXPECT_EQ(low, fixed->dwProductVersionLS);
    // The file is declared a DLL.
    EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed->dwFileType);

    // Reads a string from the block for language 0409 and code page 04B0. A missing value gives an
    // empty string, so the check reports a mismatch.
    const auto text = [&](const wchar_t* name) {
        void* found = nullptr;
        UINT units = 0;
        // The key for the named value within the block.
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        // A failed query or a null value gives an empty string.
        if (!::VerQueryValueW(info.data(), key.c_str(), &found, &units) || found == nullptr) return std::wstring();
        // The value is read up to its terminator.
        return std::wstring(static_cast<const wchar_t*>(found));
    };
    // The file version text.
    EXPECT_EQ(QUARN_VERSION, text(L"FileVersion"));
    // The product version text.
    EXPECT_EQ(QUARN_VERSION, text(L"ProductVersion"));
    // The product name.
    EXPECT_EQ(L"quarn", text(L"ProductName"));
    // The expected name is quarn.sph for a 64-bit build and quarn.spi for a 32-bit build.
    EXPECT_EQ(kHost64 ? L"quarn.sph" : L"quarn.spi", text(L"OriginalFilename"));
    // The description is searched for the build's width.
    const std::wstring description = text(L"FileDescription");
    // The description names the width.
    EXPECT_NE(std::wstring::npos, description.find(kHost64 ? L"64-bit" : L"32-bit")) << test::Utf8(description);
}

// The third settings field is ext. A nullopt writes no such setting.
TEST_F(QueryExports, PluginInfoGivesItsFourTexts) {
    const struct {
        std::optional<std::wstring> ext;
        int infono;
        std::wstring text;
    } cases[] = {
        {std::nullopt, 0, L"00AM"},
        {std::nullopt, 1, L"quarn by Vop"},
        {std::nullopt, 3, L"tar file"},
        {L"*.tar,*.tgz,*.zip", 2, L"*.tar;*.tgz;*.zip"},
        {L"*.7z;*.rar", 2, L"*.7z;*.rar"},
        {L"", 2, L""},
    };
    // Each case writes its own settings.
    for (const auto& c : cases) {
        // The trace names infono and ext.
        SCOPED_TRACE("infono " + std::to_string(c.infono) + ", ext=" + test::Utf8(c.ext.value_or(L"(none)")));
        // The settings are rewritten for each case.
        plugin.WriteSettings({std::nullopt, std::nullopt, c.ext});
        // Large enough for every expected text.
        wchar_t wide[300];
        // The narrow buffer too.
        char narrow[300];
        // The return is the text's length without the terminator.
        EXPECT_EQ(static_cast<int>(c.text.size()), plugin->GetPluginInfoW(c.infono, wide, 300));
        // The narrow export returns the same length.
        EXPECT_EQ(static_cast<int>(c.text.size()), plugin->GetPluginInfo(c.infono, narrow, 300));
        // Commas in ext come back as semicolons; an empty ext gives empty text.
        EXPECT_EQ(c.text, std::wstring(wide));
        // The narrow buffer holds the same text.
        EXPECT_EQ(Narrow(c.text), std::string(narrow));
    }
}

TEST_F(QueryExports, PluginInfoCutsTextToTheBufferWithItsTerminator) {
    const struct {
        int buflen;
        std::wstring text;
    } cases[] = {
        {5, L"00AM"},
        {4, L"00A"},
        {2, L"0"},
        {1, L""},
    };
    // The text is cut to fit each buffer size.
    for (const auto& c : cases) {
        // The trace names the buffer size.
        SCOPED_TRACE(c.buflen);
        // Larger than any buflen tried, so the unit just past the buffer can be read.
        wchar_t wide[8];
        // The narrow buffer too.
        char narrow[8];
        // '#' marks any unit the call leaves alone.
        std::fill(std::begin(wide), std::end(wide), L'#');
        // The narrow buffer too.
        std::fill(std::begin(narrow), std::end(narrow), '#');
        // buflen counts the terminator: 4 gives "00A" and a return of 3, the length written, not
        // the full four.
        EXPECT_EQ(static_cast<int>(c.text.size()), plugin->GetPluginInfoW(0, wide, c.buflen));
        // The narrow export returns the same.
        EXPECT_EQ(static_cast<int>(c.text.size()), plugin->GetPluginInfo(0, narrow, c.buflen));
        // The string is read up to the terminator written at buflen - 1.
        EXPECT_EQ(c.text, std::wstring(wide));
        // The narrow buffer holds the same cut text.
        EXPECT_EQ(Narrow(c.text), std::string(narrow));
        // wide[buflen] is the first unit past the buffer.
        EXPECT_EQ(L'#', wide[c.buflen]) << "nothing written past the buffer";
        // narrow[buflen] is the first byte past the buffer.
        EXPECT_EQ('#', narrow[c.buflen]) << "nothing written past the buffer";
    }
}

TEST_F(QueryExports, PluginInfoWritesNothingForUnknownNumbersOrAnEmptyBuffer) {
    const struct {
        int infono;
        int buflen;
    } cases[] = {{4, 100}, {-1, 100}, {1000, 100}, {0, 0}, {2, 0}, {0, -1}};
    // Every case expects a return of 0.
    for (const auto& c : cases) {
        // The trace names infono and buflen.
        SCOPED_TRACE("infono " + std::to_string(c.infono) + ", buflen " + std::to_string(c.buflen));
        // Filled in full, so any write shows.
        wchar_t wide[100];
        // The narrow buffer too.
        char narrow[100];
        // '#' marks untouched units.
        std::fill(std::begin(wide), std::end(wide), L'#');
        // The narrow buffer too.
        std::fill(std::begin(narrow), std::end(narrow), '#');
        // 0 is returned.
        EXPECT_EQ(0, plugin->GetPluginInfoW(c.infono, wide, c.buflen));
        // The narrow export returns 0 as well.
        EXPECT_EQ(0, plugin->GetPluginInfo(c.infono, narrow, c.buflen));
        // All 100 units are still '#'. Not even a terminator was written.
        EXPECT_TRUE(std::all_of(std::begin(wide), std::end(wide), [](wchar_t unit) { return unit == L'#'; }));
        // The narrow buffer is untouched too.
        EXPECT_TRUE(std::all_of(std::begin(narrow), std::end(narrow), [](char unit) { return unit == '#'; }));
    }
}

// ---------------------------------------------------------------- IsSupportedW / IsSupported

// A header buffer as hosts pass it: an address, which the plug-in must not
// take for a handle.
char g_header[2048];
// A static array's address. The system reserves the lowest 64 KiB, so it always lies above 0xFFFF,
// unlike the handles the handle test requires to fit in 16 bits.
DWORD_PTR HeaderAddress() { return reinterpret_cast<DWORD_PTR>(g_header); }

TEST_F(QueryExports, SupportFollowsTheProbesVerdict) {
    // The double's complaint for an unrecognised archive.
    const std::string complaint = kUnrecognisedComplaint;
    // A complaint in capitals still counts, so the match ignores case.
    const std::string capitals = "TAR.EXE: ERROR OPENING ARCHIVE: UNRECOGNIZED ARCHIVE FORMAT";
    // A tool that names itself "tar:" is recognised too.
    const std::string other = "tar: Error opening archive: Unrecognized archive format";
    // The album as the verbose run prints it.
    const std::string listing = VerboseListing(kAlbum);
    const struct {
        const char* what;
        std::optional<std::string> out;  // the verbose run's standard output
        std::optional<std::string> err;  // and its standard error
        std::optional<std::string> names;  // the name listing, which the probe never asks for
        int supported;
        const char* pace = nullptr;  // bytes the double prints at a time
    } cases[] = {
        {"a listing", listing, std::nullopt, std::nullopt, 1},
        {"no scenario: the double complains", std::nullopt, std::nullopt, std::nullopt, 0},
        {"complaint on standard error", std::nullopt, complaint + "\r\n", std::nullopt, 0},
        {"complaint on standard output", complaint + "\r\n", std::nullopt, std::nullopt, 0},
        {"complaint in capitals", std::nullopt, capitals + "\r\n", std::nullopt, 0},
        {"complaint of a tool named tar", std::nullopt, other + "\n", std::nullopt, 0},
        {"complaint with a bare line feed", complaint + "\n", std::nullopt, std::nullopt, 0},
        {"complaint after other lines", "first\r\nsecond\r\n" + complaint + "\r\n", std::nullopt, std::nullopt, 0},
        {"complaint after a listing", listing, complaint + "\r\n", std::nullopt, 0},
        {"complaint as a last line without line feed", "first\r\n" + complaint, std::nullopt, std::nullopt, 1},
        {"text before the complaint on its line", "oops " + complaint + "\r\n", std::nullopt, std::nullopt, 1},
        {"text after the complaint on its line", complaint + " again\r\n", std::nullopt, std::nullopt, 1},
        {"complaint with a trailing blank", complaint + " \r\n", std::nullopt, std::nullopt, 1},
        {"empty output", "", std::nullopt, std::nullopt, 1},
        {"complaint only in the name listing", listing, std::nullopt, complaint + "\r\n", 1},
        // Printed a few bytes at a time, the complaint's line arrives in
        // pieces, the last ones after the listing's lines were looked at.
        {"a listing in pieces", listing, std::nullopt, std::nullopt, 1, "5"},
        {"complaint in pieces after a listing", listing + complaint + "\r\n", std::nullopt, std::nullopt, 0, "7"},
        {"complaint in pieces, without line feed", listing + complaint, std::nullopt, std::nullopt, 1, "7"},
    };
    // Counts cases, so each gets its own probe<n>.bin.
    int n = 0;
    // Each case gets its own archive.
    for (const auto& c : cases) {
        // The trace names the case.
        SCOPED_TRACE(c.what);
        // The extension is .bin, so only the tool's output decides.
        const std::wstring name = L"probe" + std::to_wstring(++n) + L".bin";
        // Only the keys a case sets are scripted. Without "tvf" the double complains.
        if (c.out) tool().Script(name, L"tvf", *c.out);
        // The standard error of the verbose run.
        if (c.err) tool().Script(name, L"tvf.err", *c.err);
        // The name listing, which the probe never runs.
        if (c.names) tool().Script(name, L"tf", *c.names);
        // How many bytes the double prints at a time.
        if (c.pace) tool().Script(name, L"pace", c.pace);
        // The file is written after its scripts.
        const std::wstring archive = plugin.WriteArchive(name);
        // The log is cleared, so only the two probes are counted.
        tool().ClearRuns();
        // An address is passed, so no bytes are read from the file.
        EXPECT_EQ(c.supported, plugin->IsSupportedW(archive.c_str(), HeaderAddress()));
        // The narrow probe must give the same verdict.
        EXPECT_EQ(c.supported, plugin->IsSupported(Narrow(archive).c_str(), HeaderAddress()));
        // Each probe makes its own verbose run; the second does not reuse the first's verdict.
        EXPECT_EQ(std::vector<std::wstring>({Probe(archive), Probe(archive)}), tool().Runs());
    }
    // No capture is left behind.
    EXPECT_EQ(std::vector<std::wstring>{}, PluginUnderTest::WorkFolderEntries());
}

TEST_F(QueryExports, SupportReadsTheHostsHandleButNeverAnAddress) {
    // The album archive, which the tool lists.
    const std::wstring archive = Archive(L"album.tar");
    // notes.txt, which the tool complains about.
    const std::wstring notes = plugin.WriteArchive(L"notes.txt");  // the tool complains
    // A 64-bit host's address may have nothing set in its low 32 bits above
    // the low 16, and bits set only in its high half: it is still an address.
    enum class Dw { Zero, HandleAtStart, HandleAtEnd, Address, HighHalfAddress };
    // Each case gives what is passed, whether it is an archive, the verdict and the number of
    // runs.
    const struct {
        const char* what;
        Dw dw;
        bool isArchive;
        int supported;
        size_t runs;
    } cases[] = {
        {"zero", Dw::Zero, true, 0, 0},
        {"handle at the start, archive", Dw::HandleAtStart, true, 1, 1},
        {"handle at the end, archive", Dw::HandleAtEnd, true, 1, 1},
        {"handle at the end, no archive", Dw::HandleAtEnd, false, 0, 1},
        {"address, archive", Dw::Address, true, 1, 1},
        {"address, no archive", Dw::Address, false, 0, 1},
        {"address above 0xFFFF only in the high half, archive", Dw::HighHalfAddress, true, 1, 1},
        {"address above 0xFFFF only in the high half, no archive", Dw::HighHalfAddress, false, 0, 1},
    };
    // Every case is tried with both widths.
    for (const auto& c : cases) {
        // There is no high half on a 32-bit host.
        if (c.dw == Dw::HighHalfAddress && !kHost64) continue;  // no high half in 32 bits
        // Each case is tried with the wide and the narrow export.
        for (bool wide : {true, false}) {
            // The trace names the case and the width.
            SCOPED_TRACE(std::string(c.what) + (wide ? " (wide)" : " (narrow)"));
            // The archive or notes.txt, as the case says.
            const std::wstring& path = c.isArchive ? archive : notes;
            // A fresh handle on each pass, closed when the pass ends.
            UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                          nullptr));
            // The case needs an open handle.
            ASSERT_TRUE(file.valid());
            // The handle's value must fit in 16 bits, or the cases' handle and address kinds would
            // not differ.
            ASSERT_EQ(0u, reinterpret_cast<DWORD_PTR>(file.get()) >> 16) << "a handle as hosts pass it";
            // A handle at the end still gets a probe and the tool's verdict.
            if (c.dw == Dw::HandleAtEnd) ::SetFilePointer(file.get(), 0, nullptr, FILE_END);
            // Zero unless a case sets it.
            DWORD_PTR dw = 0;
            // The handle's value is passed.
            if (c.dw == Dw::HandleAtStart || c.dw == Dw::HandleAtEnd) dw = reinterpret_cast<DWORD_PTR>(file.get());
            // A static array's address is passed.
            if (c.dw == Dw::Address) dw = HeaderAddress();
            // The handle's own value with a bit of the high half set: read
            // as a handle, it would fail to read and answer 0 unprobed.
            if (c.dw == Dw::HighHalfAddress) {
                // Bit 32 is set. The shift of 0 is reached only on 32-bit hosts, where this case
                // is skipped.
                dw = reinterpret_cast<DWORD_PTR>(file.get()) | static_cast<DWORD_PTR>(1) << (kHost64 ? 32 : 0);
            }

            // The log is cleared for each pass.
            tool().ClearRuns();
            // The verdict matches the case.
            EXPECT_EQ(c.supported, wide ? plugin->IsSupportedW(path.c_str(), dw)
                                        : plugin->IsSupported(Narrow(path).c_str(), dw));
            // Zero is refused with no run; every other case makes exactly one.
            EXPECT_EQ(c.runs, tool().Runs().size());
            // A handle at the start shows how much was read.
            if (c.dw == Dw::HandleAtStart) {
                // The probe read eight bytes and left the pointer there.
                EXPECT_EQ(8u, ::SetFilePointer(file.get(), 0, nullptr, FILE_CURRENT)) << "eight bytes were read";
            }
            // An address with a high bit set shows that nothing was read.
            if (c.dw == Dw::HighHalfAddress) {
                // The pointer is still at 0.
                EXPECT_EQ(0u, ::SetFilePointer(file.get(), 0, nullptr, FILE_CURRENT)) << "nothing was read";
            }
        }
    }
}

TEST_F(QueryExports, SupportRefusesWhatIsNoFileWithoutRunningTheTool) {
    // The album is scripted under the folder's name.
    tool().ScriptListing(L"folder.tar", kAlbum);
    ::CreateDirectoryW(plugin.ArchivePath(L"folder.tar").c_str(), nullptr);
    const struct {
        const char* what;
        // A nullopt path passes a null pointer.
        std::optional<std::wstring> path;
    } cases[] = {
        {"missing file", plugin.ArchivePath(L"none.tar")},
        {"a folder", plugin.root() + L"\\archives"},
        {"a folder the tool would list", plugin.ArchivePath(L"folder.tar")},
        {"null path", std::nullopt},
        {"path of 300 units", plugin.root() + L"\\" + std::wstring(300 - plugin.root().size() - 1, L'x')},
    };
    // Every case is refused.
    for (const auto& c : cases) {
        // The trace names the case.
        SCOPED_TRACE(c.what);
        // Kept in a variable, so its c_str stays valid.
        const std::string narrow = c.path ? Narrow(*c.path) : std::string();
        // Each is refused with 0.
        EXPECT_EQ(0, plugin->IsSupportedW(c.path ? c.path->c_str() : nullptr, HeaderAddress()));
        // The narrow probe too.
        EXPECT_EQ(0, plugin->IsSupported(c.path ? narrow.c_str() : nullptr, HeaderAddress()));
    }
    // The tool was not run for any of them.
    EXPECT_EQ(std::vector<std::wstring>{}, tool().Runs());
}

TEST_F(QueryExports, SupportWithoutTheToolIsRefusedWithoutRunningAnything) {
    // The archive the tool would list.
    const std::wstring archive = Archive(L"album.tar");
    // dir names a folder with no tar.exe in it.
    plugin.WriteSettings({plugin.OutputFolder(), std::nullopt, std::nullopt});
    // The probe is refused with 0.
    EXPECT_EQ(0, plugin->IsSupportedW(archive.c_str(), HeaderAddress()));
    // The narrow probe too.
    EXPECT_EQ(0, plugin->IsSupported(Narrow(archive).c_str(), HeaderAddress()));
    // Nothing was run.
    EXPECT_EQ(std::vector<std::wstring>{}, tool().Runs());
}

// ---------------------------------------------------------------- IsSupportedW, then the listing

// A host asks whether it can open a file, then for its listing. The probe's
// verbose listing serves the listing of that same, unchanged archive with the
// same settings, which then runs only the name listing; after anything that
// could make the listing differ, both run afresh.
TEST_F(QueryExports, ListingRightAfterTheProbeOfTheUnchangedArchiveRunsOnlyTheNameListing) {
    // A second double, used for the case with another tool folder.
    ToolDouble other(plugin.root() + L"\\other-tools");
    // The other double must be ready before it is scripted.
    ASSERT_TRUE(other.ready()) << other.error();
    // Another entry, for the case whose archive is rewritten with other contents.
    const std::vector<ListedEntry> kChanged = {{L"new/cover.png", 777}};
    // Its single record.
    const std::vector<ExpectedRecord> kChangedRecords = {{0, L"cover.png", 777}};
    // A second archive, probed or listed between the probe and the listing.
    const std::wstring neighbour = Archive(L"neighbour.tar");
    using Runs = std::vector<std::wstring>;
    // When the probe's listing does not serve, the listing runs the verbose listing again after
    // the probe, then the name listing.
    auto ListingRunsAfterProbe = [&](const std::wstring& a) {
        return Runs{Probe(a), Probe(a), tool().ListCommand(L"tf", a)};
    };
    // Each case gives what happens between, the expected records and time, and the expected runs.
    const struct {
        const char* what;
        std::function<void(const std::wstring& name)> between;
        std::vector<ExpectedRecord> records;
        int64_t time;
        // The runs of both doubles, this fixture's first, for `archive`.
        std::function<Runs(const std::wstring& archive)> runs;
    } cases[] = {
        {"nothing changed", [](const std::wstring&) {}, kAlbumRecords, kArchiveTime,
         [&](const std::wstring& a) { return Runs{Probe(a), tool().ListCommand(L"tf", a)}; }},
        {"rewritten with other entries",
         [&](const std::wstring& name) {
             // The name is scripted with other entries.
             tool().ScriptListing(name, kChanged);
             // Extra bytes change both the content and the size.
             plugin.WriteArchive(name, std::string(kArchiveBytes) + " and more");
         },
         kChangedRecords, kArchiveTime, [&](const std::wstring& a) { return ListingRunsAfterProbe(a); }},
        {"written again with a new time only",
         [&](const std::wstring& name) { plugin.WriteArchive(name, kArchiveBytes, kArchiveTime + 60); },
         kAlbumRecords, kArchiveTime + 60, [&](const std::wstring& a) { return ListingRunsAfterProbe(a); }},
        {"another tool folder",
         [&](const std::wstring&) { plugin.WriteSettings({other.folder(), std::nullopt, std::nullopt}); },
         kAlbumRecords, kArchiveTime,
         [&](const std::wstring& a) {
             // The probe ran with the fixture's double; the listing ran with the other double.
             return Runs{Probe(a), other.ListCommand(L"tvf", a), other.ListCommand(L"tf", a)};
         }},
        {"another size limit", [&](const std::wstring&) { plugin.WriteSettings({std::nullopt, L"2", std::nullopt}); },
         kAlbumRecords, kArchiveTime, [&](const std::wstring& a) { return ListingRunsAfterProbe(a); }},
        {"another archive probed",
         [&](const std::wstring&) { EXPECT_EQ(1, plugin->IsSupportedW(neighbour.c_str(), HeaderAddress())); },
         kAlbumRecords, kArchiveTime,
         [&](const std::wstring& a) {
             // Probing the neighbour replaces the kept probe, so the archive is probed again.
             return Runs{Probe(a), Probe(neighbour), Probe(a), tool().ListCommand(L"tf", a)};
         }},
        {"the probe's listing used already",
         [&](const std::wstring& name) {
             HostBlock listing;
             // The same file as `archive`. This listing uses up the probe's listing.
             EXPECT_EQ(0, plugin->GetArchiveInfoW(plugin.ArchivePath(name).c_str(), 0, 0, listing.out()));
         },
         kAlbumRecords, kArchiveTime,
         [&](const std::wstring& a) {
             // The second listing reruns both runs.
             return Runs{Probe(a), tool().ListCommand(L"tf", a), Probe(a), tool().ListCommand(L"tf", a)};
         }},
        // Another thread of the host may list another archive meanwhile.
        {"another archive listed",
         [&](const std::wstring&) {
             HostBlock listing;
             // The neighbour was not probed, so its listing makes both runs. The archive's kept
             // probe still serves afterwards.
             EXPECT_EQ(0, plugin->GetArchiveInfoW(neighbour.c_str(), 0, 0, listing.out()));
         },
         kAlbumRecords, kArchiveTime,
         [&](const std::wstring& a) {
             // The neighbour's two runs, then only the archive's name listing.
             return Runs{Probe(a), Probe(neighbour), tool().ListCommand(L"tf", neighbour),
                         tool().ListCommand(L"tf", a)};
         }},
    };
    // Counts cases, so each gets its own opened<n>.tar.
    int n = 0;
    // Each case gets its own archive.
    for (const auto& c : cases) {
        // The trace names the case.
        SCOPED_TRACE(c.what);
        // The case's own archive name.
        const std::wstring name = L"opened" + std::to_wstring(++n) + L".tar";
        // The other double is scripted for each name, so the tool-folder case can list.
        other.ScriptListing(name, kAlbum);
        // The album is scripted under the name, and the file is written.
        const std::wstring archive = Archive(name);
        // Settings go back to the defaults, undoing the previous case's dir or maxMB.
        plugin.WriteSettings({});
        // The fixture's log is cleared.
        tool().ClearRuns();
        // The other double's log too.
        other.ClearRuns();

        // The probe answers 1.
        EXPECT_EQ(1, plugin->IsSupportedW(archive.c_str(), HeaderAddress()));
        // Whatever the case does runs after the probe and before the listing.
        c.between(name);
        HostBlock opened;
        // The listing must succeed.
        ASSERT_EQ(0, plugin->GetArchiveInfoW(archive.c_str(), 0, 0, opened.out()));
        // The records and time are those of the case.
        ExpectListing<fileInfoW>(c.records, opened, c.time);
        // The fixture's runs are taken first.
        Runs runs = tool().Runs();
        // Then the other double's runs.
        const Runs otherRuns = other.Runs();
        // They are joined in that order, matching each case's runs function.
        runs.insert(runs.end(), otherRuns.begin(), otherRuns.end());
        // The joined runs match the case.
        EXPECT_EQ(c.runs(archive), runs);

        // The same bytes as a listing of its own.
        HostBlock fresh;
        // A listing with no probe before it, under the same settings.
        ASSERT_EQ(0, plugin->GetArchiveInfoW(archive.c_str(), 0, 0, fresh.out()));
        // It has the same size as the served block.
        ASSERT_EQ(fresh.bytes(), opened.bytes());
        // A served block is the same, byte for byte, as a fresh one. For the size-limit case,
        // maxMB of 2 is still in force and admits the whole album.
        EXPECT_EQ(0, std::memcmp(fresh.get(), opened.get(), opened.bytes()));
    }
    // No capture is left behind.
    EXPECT_EQ(std::vector<std::wstring>{}, PluginUnderTest::WorkFolderEntries());
}

// The narrow questions, and an entry-record query after the probe, use the
// probe's verbose listing as the wide listing does.
TEST_F(QueryExports, NarrowFormsAndTheEntryRecordQueryAfterTheProbeRunOnlyTheNameListing) {
    // The four query kinds.
    enum Query { WideListing, NarrowListing, WideRecord, NarrowRecord };
    const struct {
        const char* what;
        bool narrowProbe;
        Query query;
    } cases[] = {
        {"IsSupported, GetArchiveInfo", true, NarrowListing},
        {"IsSupportedW, GetFileInfoW", false, WideRecord},
        {"IsSupported, GetFileInfo", true, NarrowRecord},
        {"IsSupported, GetArchiveInfoW", true, WideListing},
    };
    // Counts cases, so each gets its own narrow<n>.tar.
    int n = 0;
    // Each case gets its own archive.
    for (const auto& c : cases) {
        // The trace names the case.
        SCOPED_TRACE(c.what);
        // The album is scripted under each name.
        const std::wstring archive = Archive(L"narrow" + std::to_wstring(++n) + L".tar");
        // Each case counts its runs from the probe on.
        tool().ClearRuns();
        // The probe answers 1, in the width the case names.
        EXPECT_EQ(1, c.narrowProbe ? plugin->IsSupported(Narrow(archive).c_str(), HeaderAddress())
                                   : plugin->IsSupportedW(archive.c_str(), HeaderAddress()));
        // Receives the listing block.
        HostBlock listing;
        // The records start zeroed.
        fileInfoW wide{};
        fileInfo narrow{};
        // Each case makes one query.
        switch (c.query) {
            // The wide listing.
            case WideListing:
                // The wide listing must succeed.
                ASSERT_EQ(0, plugin->GetArchiveInfoW(archive.c_str(), 0, 0, listing.out()));
                // The album comes back.
                ExpectListing<fileInfoW>(kAlbumRecords, listing);
                // End of the wide listing.
                break;
            // The narrow listing.
            case NarrowListing:
                // The narrow listing must succeed.
                ASSERT_EQ(0, plugin->GetArchiveInfo(Narrow(archive).c_str(), 0, 0, listing.out()));
                // The album comes back in the narrow layout.
                ExpectListing<fileInfo>(kAlbumRecords, listing);
                // End of the narrow listing.
                break;
            // The wide record query.
            case WideRecord:
                // The wide query finds readme.txt.
                ASSERT_EQ(0, plugin->GetFileInfoW(archive.c_str(), 0, L"readme.txt", 0, &wide));
                // readme.txt is kAlbumRecords[2].
                ExpectRecord(kAlbumRecords[2], wide, kArchiveTime);
                // End of the wide record query.
                break;
            // The narrow record query.
            case NarrowRecord:
                // The narrow query finds readme.txt.
                ASSERT_EQ(0, plugin->GetFileInfo(Narrow(archive).c_str(), 0, "readme.txt", 0, &narrow));
                // The narrow record matches the same expected record.
                ExpectRecord(kAlbumRecords[2], narrow, kArchiveTime);
                // End of the narrow record query.
                break;
        }
        // The probe's run and one name listing: the probe's verbose listing served the query.
        EXPECT_EQ(ListingRuns(archive), tool().Runs());
    }
}

}  // namespace
}  // namespace quarn::e2e
