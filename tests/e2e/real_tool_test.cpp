// The built plug-in with the real archive tool (the built tar.exe, started
// as Windows' own would be) on archives packed by 7-Zip, Info-ZIP and bsdtar at build
// time: what a viewer gets from real files, checked against the manifest the
// packing script wrote. The program runs whole under code page 1252, where
// Japanese names cannot pass, and again for its listings and Japanese names
// under 932.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "tests/e2e/support/host_block.h"
#include "tests/e2e/support/plugin_under_test.h"
#include "tests/e2e/support/real_archives.h"
#include "tests/e2e/support/real_tool_host.h"
#include "tests/support/folder_contents.h"
#include "tests/support/temp_folder.h"

namespace quarn::e2e {
namespace {

using test::Exists;
using test::FilesBelow;
using test::ReadFileBytes;
using test::Utf8;


struct ArchiveKind {
    const char* label;
    const wchar_t* sample;  // the whole sample tree
    const wchar_t* cut;     // the same broken off inside its last member
};

const ArchiveKind kArchiveKinds[] = {
    {"SevenZip", L"sample.7z", L"cut.7z"},
    {"Zip", L"sample.zip", L"cut.zip"},
    {"Tar", L"sample.tar", L"cut.tar"},
    {"TarGz", L"sample.tar.gz", L"cut.tar.gz"},
};

std::string Describe(const ArchiveMember& member) { return Utf8(member.archive + L": " + member.name); }

// The member of `members` listed as `name`; null when there is none.
const ArchiveMember* Named(const std::vector<ArchiveMember>& members, const std::wstring& name) {
    for (const ArchiveMember& member : members) {
        if (member.name == name) return &member;
    }
    return nullptr;
}

// The admitted member's position: its index among the admitted ones.
uint32_t PositionOf(const std::vector<ArchiveMember>& admitted, const ArchiveMember& member) {
    return static_cast<uint32_t>(&member - admitted.data());
}

// A record's filename and what it should hold for `member`: the name the
// tool prints, the wide one as UTF-8 (with "?" where the code page, through
// which the tool printed it, lacks a character), the narrow one as the code
// page's bytes.
std::string FilenameOf(const fileInfoW& record) { return Utf8(FieldText(record.filename)); }
std::string FilenameOf(const fileInfo& record) { return FieldText(record.filename); }
std::string ExpectedFilename(const fileInfoW&, const ArchiveMember& member) {
    return Utf8(AsAnsiCodePageShowsIt(BareName(ToolName(member))));
}
std::string ExpectedFilename(const fileInfo&, const ArchiveMember& member) {
    return AnsiAsTheToolPrintsIt(BareName(ToolName(member)));
}

// The listing's record at `position` stands for `member`: its place, its
// size and its bare name.
template <typename Record>
void ExpectRecordOf(const ArchiveMember& member, size_t position, const Record& record) {
    EXPECT_EQ(record.position, position);
    EXPECT_EQ(record.filesize, member.size);
    EXPECT_EQ(FilenameOf(record), ExpectedFilename(record, member));
}


class SampleArchive : public RealTool, public ::testing::WithParamInterface<ArchiveKind> {
protected:
    std::wstring Sample() const { return RealArchive(GetParam().sample); }
    std::vector<ArchiveMember> Admitted(uint32_t sizeLimit) const {
        return AdmittedMembers(GetParam().sample, sizeLimit);
    }
};

INSTANTIATE_TEST_SUITE_P(Packers, SampleArchive, ::testing::ValuesIn(kArchiveKinds),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(SampleArchive, IsRecognisedAsAnArchive) {
    char head[2048] = {};
    EXPECT_EQ(plugin_->IsSupportedW(Sample().c_str(), reinterpret_cast<DWORD_PTR>(head)), 1);
    EXPECT_EQ(plugin_->IsSupported(AnsiFromWide(Sample()).c_str(), reinterpret_cast<DWORD_PTR>(head)), 1);
}

// Folders and empty files are left out; every other member appears once, at
// the place the tool lists it, with its own size and name, and with the time
// of the archive file rather than its own.
TEST_P(SampleArchive, ListsEveryNonEmptyFileOnceInTheToolsOrder) {
    const std::vector<ArchiveMember> expected = Admitted(kDefaultLimit);
    ASSERT_EQ(LastWriteUnixTime(Sample()), kRealArchiveTime);
    std::vector<fileInfoW> records;
    ASSERT_EQ(ListWide(Sample(), records), kSuccess);
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(Describe(expected[i]));
        ExpectRecordOf(expected[i], i, records[i]);
        EXPECT_EQ(records[i].timestamp, kRealArchiveTime);
        EXPECT_EQ(FieldText(records[i].path), L"");
    }
}

// With path=1 each record also names its member's folder, "\" after each
// level, as the tool printed it; "folder\name" then finds the member.
TEST_P(SampleArchive, ListsEveryFileWithItsFolderUnderThePathSetting) {
    plugin_.WriteSettings({WindowsTarFolder(), std::nullopt, std::nullopt, L"1"});
    const std::vector<ArchiveMember> expected = Admitted(kDefaultLimit);
    std::vector<fileInfoW> wide;
    std::vector<fileInfo> narrow;
    ASSERT_EQ(ListWide(Sample(), wide), kSuccess);
    ASSERT_EQ(ListNarrow(Sample(), narrow), kSuccess);
    ASSERT_EQ(wide.size(), expected.size());
    ASSERT_EQ(narrow.size(), expected.size());
    size_t inFolders = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(Describe(expected[i]));
        ExpectRecordOf(expected[i], i, wide[i]);
        std::wstring folder = expected[i].name.substr(0, expected[i].name.size() - BareName(expected[i].name).size());
        for (wchar_t& unit : folder) {
            if (unit == L'/') unit = L'\\';
        }
        inFolders += folder.empty() ? 0 : 1;
        EXPECT_EQ(Utf8(FieldText(wide[i].path)), Utf8(AsAnsiCodePageShowsIt(folder)));
        EXPECT_EQ(FieldText(narrow[i].path), AnsiFromWide(folder));
        if (!FitsAnsiCodePage(expected[i].name)) continue;
        fileInfoW record{};
        ASSERT_EQ(plugin_->GetFileInfoW(Sample().c_str(), 0, (folder + BareName(expected[i].name)).c_str(), kFileInput,
                                        &record),
                  kSuccess);
        EXPECT_EQ(0, std::memcmp(&record, &wide[i], sizeof record));
    }
    EXPECT_GT(inFolders, 0u) << "the sample has nested folders";
}

TEST_P(SampleArchive, NarrowListingHoldsTheSameRecordsInTheCodePage) {
    const std::vector<ArchiveMember> expected = Admitted(kDefaultLimit);
    std::vector<fileInfo> records;
    ASSERT_EQ(ListNarrow(Sample(), records), kSuccess);
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(Describe(expected[i]));
        ExpectRecordOf(expected[i], i, records[i]);
        EXPECT_EQ(records[i].timestamp, kRealArchiveTime);
    }
}

// Every listed position, brackets, spaces, "*" and "?" in names included,
// gives exactly its member's bytes. A name the code page cannot show reaches
// the host with "?" in it, which the tool matches as any one character: such
// an entry comes out too, never as another member's bytes. Nothing is left
// behind in the temporary folder.
TEST_P(SampleArchive, DeliversEveryListedEntryIntoMemoryWithItsExactBytes) {
    const std::vector<ArchiveMember> expected = Admitted(kDefaultLimit);
    for (const ArchiveMember& member : expected) {
        SCOPED_TRACE(Describe(member));
        std::string bytes;
        ASSERT_EQ(ExtractWide(Sample(), PositionOf(expected, member), bytes), kSuccess);
        EXPECT_EQ(bytes.size(), member.size);
        EXPECT_TRUE(bytes == ContentOf(member)) << "other bytes than the member's";
    }
    EXPECT_EQ(FilesLeftInTemporaryFolder(), std::vector<std::wstring>{});
}

TEST_P(SampleArchive, LeavesOutTheEntryAboveTheLimitAndKeepsLaterPositions) {
    UseSizeLimit(1);
    const std::vector<ArchiveMember> expected = Admitted(kOneMiB);
    ASSERT_EQ(expected.size() + 1, Admitted(kDefaultLimit).size()) << "the sample holds one member above 1 MiB";
    std::vector<fileInfoW> records;
    ASSERT_EQ(ListWide(Sample(), records), kSuccess);
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(Describe(expected[i]));
        ExpectRecordOf(expected[i], i, records[i]);
    }
    // The member above the limit comes first: every position after it must
    // still reach its own member. Exactly 1 MiB is still admitted.
    const ArchiveMember* atLimit = Named(expected, L"limit.bin");
    ASSERT_NE(atLimit, nullptr);
    for (const ArchiveMember* member : {&expected.front(), atLimit, &expected.back()}) {
        SCOPED_TRACE(Describe(*member));
        std::string bytes;
        ASSERT_EQ(ExtractWide(Sample(), PositionOf(expected, *member), bytes), kSuccess);
        EXPECT_TRUE(bytes == ContentOf(*member)) << "other bytes than the member's (" << bytes.size() << " bytes)";
    }
}

// The size column is read in the recent date form ("Oct  1 12:00", single
// digit days padded), the old one ("Mar  4  2015") and for a file written
// while the archive was made; a listing already compares every size, this
// names the cases.
TEST_P(SampleArchive, KeepsTheSizeOfRecentOldAndSingleDigitDayEntries) {
    struct Case {
        const wchar_t* name;
        const char* date;
    };
    const Case cases[] = {
        {L"[Author] Title/001.jpg", "day 1, recent"}, {L"[Author] Title/002.jpg", "day 2, recent"},
        {L"my notes/read me.txt", "day 3, recent"},   {L"写真/桜.jpg", "day 4, recent"},
        {L"写真/cover.jpg", "day 5, recent"},         {L"deep/a/b/c/deep.bin", "day 6, recent"},
        {L"wild/star*.txt", "day 7, recent"},         {L"wild/what?.txt", "day 8, recent"},
        {L"days/nine.bin", "day 9, recent"},          {L"recent.bin", "written while packing"},
        {L"old.bin", "2015-01-01"},                   {L"[Author] Title/cover.jpg", "2015-03-04"},
    };
    const std::vector<ArchiveMember> expected = Admitted(kDefaultLimit);
    std::vector<fileInfoW> records;
    ASSERT_EQ(ListWide(Sample(), records), kSuccess);
    ASSERT_EQ(records.size(), expected.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        const ArchiveMember* member = Named(expected, c.name);
        ASSERT_NE(member, nullptr) << Utf8(c.name);
        EXPECT_EQ(records[PositionOf(expected, *member)].filesize, member->size) << Utf8(c.name);
    }
}

TEST_P(SampleArchive, WritesEntriesIntoTheHostsFolderThroughBothExports) {
    const std::vector<ArchiveMember> expected = Admitted(kDefaultLimit);
    const std::wstring wideFolder = FreshOutputFolder(L"wide");
    const std::wstring narrowFolder = FreshOutputFolder(L"narrow");
    for (const wchar_t* name : {L"[Author] Title/001.jpg", L"my notes/read me.txt", L"one.bin"}) {
        const ArchiveMember* member = Named(expected, name);
        ASSERT_NE(member, nullptr) << Utf8(name);
        SCOPED_TRACE(Describe(*member));
        const LONG_PTR position = PositionOf(expected, *member);
        const std::wstring bare = BareName(member->name);

        ASSERT_EQ(plugin_->GetFileW(Sample().c_str(), position, const_cast<LPWSTR>(wideFolder.c_str()), kFileInput,
                                    nullptr, 0),
                  kSuccess);
        EXPECT_TRUE(ReadFileBytes(wideFolder + L"\\" + bare) == ContentOf(*member));

        std::string narrowFolderBytes = AnsiFromWide(narrowFolder);
        ASSERT_EQ(plugin_->GetFile(AnsiFromWide(Sample()).c_str(), position, &narrowFolderBytes[0], kFileInput,
                                   nullptr, 0),
                  kSuccess);
        EXPECT_TRUE(ReadFileBytes(narrowFolder + L"\\" + bare) == ContentOf(*member));
    }
}

// "*" and "?" cannot stand in a Windows file name: such an entry reaches
// memory (above) but cannot become a file in the host's folder, and no other
// file may appear there in its place.
TEST_P(SampleArchive, RefusesFileOutputUnderANameWindowsForbids) {
    const std::vector<ArchiveMember> expected = Admitted(kDefaultLimit);
    const std::wstring folder = FreshOutputFolder(L"forbidden");
    for (const wchar_t* name : {L"wild/star*.txt", L"wild/what?.txt"}) {
        const ArchiveMember* member = Named(expected, name);
        ASSERT_NE(member, nullptr) << Utf8(name);
        SCOPED_TRACE(Describe(*member));
        EXPECT_NE(plugin_->GetFileW(Sample().c_str(), PositionOf(expected, *member),
                                    const_cast<LPWSTR>(folder.c_str()), kFileInput, nullptr, 0),
                  kSuccess);
    }
    EXPECT_EQ(FilesBelow(folder), std::vector<std::wstring>{});
    EXPECT_EQ(FilesLeftInTemporaryFolder(), std::vector<std::wstring>{});
}

TEST_P(SampleArchive, NarrowExportDeliversTheSameBytesIntoMemory) {
    const std::vector<ArchiveMember> expected = Admitted(kDefaultLimit);
    for (const wchar_t* name : {L"[Author] Title/cover.jpg", L"wild/what?.txt", L"wild/star*.txt", L"one.bin"}) {
        const ArchiveMember* member = Named(expected, name);
        ASSERT_NE(member, nullptr) << Utf8(name);
        SCOPED_TRACE(Describe(*member));
        std::string bytes;
        ASSERT_EQ(ExtractNarrow(Sample(), PositionOf(expected, *member), bytes), kSuccess);
        EXPECT_TRUE(bytes == ContentOf(*member)) << "other bytes than the member's (" << bytes.size() << " bytes)";
    }
}

// Names taken literally, "*" and "?" included; the first of two equal bare
// names is the one found.
TEST_P(SampleArchive, FindsEntriesByTheirBareName) {
    const std::vector<ArchiveMember> expected = Admitted(kDefaultLimit);
    for (const wchar_t* name :
         {L"my notes/read me.txt", L"wild/star*.txt", L"wild/what?.txt", L"[Author] Title/cover.jpg"}) {
        const ArchiveMember* member = Named(expected, name);
        ASSERT_NE(member, nullptr) << Utf8(name);
        const std::wstring bare = BareName(member->name);
        const ArchiveMember* first = member;
        for (const ArchiveMember& other : expected) {
            if (BareName(other.name) == bare) {
                first = &other;
                break;
            }
        }
        SCOPED_TRACE(Describe(*first));

        fileInfoW wide{};
        ASSERT_EQ(plugin_->GetFileInfoW(Sample().c_str(), 0, bare.c_str(), kFileInput, &wide), kSuccess);
        EXPECT_EQ(wide.position, PositionOf(expected, *first));
        EXPECT_EQ(wide.filesize, first->size);
        EXPECT_EQ(FieldText(wide.filename), bare);

        fileInfo narrow{};
        ASSERT_EQ(plugin_->GetFileInfo(AnsiFromWide(Sample()).c_str(), 0, AnsiFromWide(bare).c_str(), kFileInput,
                                       &narrow),
                  kSuccess);
        EXPECT_EQ(narrow.position, PositionOf(expected, *first));
        EXPECT_EQ(narrow.filesize, first->size);
    }
}

// An archive broken off inside its last member's data: the tool lists what
// it could read, or nothing. Whatever the plug-in lists must be members of
// the archive in its order, and each must either give exactly the member's
// bytes or fail: a member whose data was cut must never arrive as if whole.
TEST_P(SampleArchive, CutCopyListsWhatTheToolReadAndNeverDeliversWrongBytes) {
    const std::wstring cut = RealArchive(GetParam().cut);
    const std::vector<ArchiveMember> whole = Admitted(kDefaultLimit);
    char head[2048] = {};
    const int supported = plugin_->IsSupportedW(cut.c_str(), reinterpret_cast<DWORD_PTR>(head));
    std::vector<fileInfoW> records;
    const int listed = ListWide(cut, records);
    std::cout << "[ observed ] " << Utf8(GetParam().cut) << ": IsSupportedW " << supported << ", GetArchiveInfoW "
              << listed << ", " << records.size() << " of " << whole.size() << " entries\n";
    if (listed != kSuccess) {
        EXPECT_TRUE(listed == kUnsupportedFormat || listed == kReadError) << listed;
        EXPECT_TRUE(records.empty());
        return;
    }
    ASSERT_LE(records.size(), whole.size());
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(Describe(whole[i]));
        ExpectRecordOf(whole[i], i, records[i]);
        std::string bytes;
        const int result = ExtractWide(cut, static_cast<uint32_t>(i), bytes);
        // Every member before the cut is whole and comes out whole; the last
        // one, whose data was cut, never arrives as if it were.
        if (i + 1 < whole.size()) {
            EXPECT_EQ(result, kSuccess);
            EXPECT_TRUE(bytes == ContentOf(whole[i]))
                << "delivered " << bytes.size() << " bytes that are not the member's";
        } else {
            EXPECT_EQ(result, kReadError);
            EXPECT_TRUE(bytes.empty());
        }
    }
    EXPECT_EQ(FilesLeftInTemporaryFolder(), std::vector<std::wstring>{});
}

// Under code page 932 Japanese names pass both ways: the wide record holds
// the UTF-16 name, the narrow one its 932 bytes (表 ends in a backslash
// byte), the 932 name finds the entry, and both exports deliver it, into
// memory and into a file of that name.
TEST_P(SampleArchive, JapaneseNamesRoundTripUnderCodePage932) {
    ASSERT_EQ(932u, ::GetACP()) << "this test needs code page 932 (LANG=ja_JP.UTF-8): the locale is missing";
    struct Case {
        const wchar_t* name;
        const char* narrowBareName;
    };
    const Case cases[] = {
        {L"写真/桜.jpg", "\x8d\xf7.jpg"},
        {L"写真/古い/富士山.jpg", "\x95\x78\x8e\x6d\x8e\x52.jpg"},
        {L"写真/表紙.jpg", "\x95\x5c\x8e\x86.jpg"},
    };
    if (std::wstring(GetParam().sample) == L"sample.zip") {
        // Info-ZIP marks no name as UTF-8, and the Windows tool reads such
        // names in the OEM code page: no Japanese name is in its listing.
        for (const Case& c : cases) {
            fileInfoW found{};
            EXPECT_EQ(plugin_->GetFileInfoW(Sample().c_str(), 0, BareName(c.name).c_str(), kFileInput, &found),
                      kNotImplemented)
                << Utf8(c.name);
        }
        return;
    }
    const std::vector<ArchiveMember> expected = Admitted(kDefaultLimit);
    std::vector<fileInfoW> wideRecords;
    ASSERT_EQ(ListWide(Sample(), wideRecords), kSuccess);
    std::vector<fileInfo> narrowRecords;
    ASSERT_EQ(ListNarrow(Sample(), narrowRecords), kSuccess);
    ASSERT_EQ(wideRecords.size(), expected.size());
    ASSERT_EQ(narrowRecords.size(), expected.size());
    const std::wstring folder = FreshOutputFolder(L"japanese");
    for (const Case& c : cases) {
        const ArchiveMember* member = Named(expected, c.name);
        ASSERT_NE(member, nullptr) << Utf8(c.name);
        SCOPED_TRACE(Describe(*member));
        const uint32_t position = PositionOf(expected, *member);
        const std::wstring bare = BareName(member->name);
        EXPECT_EQ(Utf8(FieldText(wideRecords[position].filename)), Utf8(bare));
        EXPECT_EQ(FieldText(narrowRecords[position].filename), c.narrowBareName);

        fileInfo found{};
        ASSERT_EQ(plugin_->GetFileInfo(AnsiFromWide(Sample()).c_str(), 0, c.narrowBareName, kFileInput, &found),
                  kSuccess);
        EXPECT_EQ(found.position, position);
        EXPECT_EQ(found.filesize, member->size);
        fileInfoW foundWide{};
        ASSERT_EQ(plugin_->GetFileInfoW(Sample().c_str(), 0, bare.c_str(), kFileInput, &foundWide), kSuccess);
        EXPECT_EQ(foundWide.position, position);

        std::string bytes;
        ASSERT_EQ(ExtractWide(Sample(), position, bytes), kSuccess);
        EXPECT_TRUE(bytes == ContentOf(*member)) << "wide export: other bytes than the member's";
        ASSERT_EQ(ExtractNarrow(Sample(), position, bytes), kSuccess);
        EXPECT_TRUE(bytes == ContentOf(*member)) << "narrow export: other bytes than the member's";
        ASSERT_EQ(plugin_->GetFileW(Sample().c_str(), position, const_cast<LPWSTR>(folder.c_str()), kFileInput,
                                    nullptr, 0),
                  kSuccess);
        EXPECT_TRUE(ReadFileBytes(folder + L"\\" + bare) == ContentOf(*member)) << "file output";
    }
}

// Real rar archives, RAR 4 and RAR 5, made by the real archivers: what each
// holds and what bsdtar makes of each member come from bsdtar itself (the
// manifest), so each is checked the same way.
struct RarArchiveCase {
    const char* label;
    const wchar_t* file;
    bool toolLists;  // false: bsdtar cannot list it at all (encrypted headers, damage)
};

const RarArchiveCase kRarArchives[] = {
    {"Rar5Compressed", L"rar5_compressed.rar", true},
    {"Rar5Stored", L"rar5_stored_manyfiles.rar", true},
    {"Rar5Solid", L"rar5_multiple_files_solid.rar", true},
    {"Rar5Attributes", L"rar5_fileattr.rar", true},
    {"Rar5HardLink", L"rar5_hardlink.rar", true},
    {"Rar5SymbolicLinks", L"rar5_symlink.rar", true},
    {"Rar5NamesOutsideTheBmp", L"rar5_unicode.rar", true},
    {"Rar5Blake2", L"rar5_blake2.rar", true},
    {"Rar5ArmFilter", L"rar5_arm.rar", true},
    {"Rar5Encrypted", L"rar5_encrypted.rar", true},
    {"Rar5Damaged", L"rar5_truncated_huff.rar", false},
    {"Rar4OneMiB", L"rar_binary_data.rar", true},
    {"Rar4FolderLinkSameNames", L"rar_compress_best.rar", true},
    {"Rar4Filter", L"rar_filter.rar", true},
    {"Rar4NoEndBlock", L"rar_noeof.rar", true},
    {"Rar4SubBlock", L"rar_subblock.rar", true},
    {"Rar4CrcError", L"rar_multi_lzss_blocks.rar", true},
    {"Rar4Encrypted", L"rar4_encrypted.rar", true},
    {"Rar4EncryptedData", L"rar_encryption_data.rar", true},
    {"Rar4EncryptedHeaders", L"rar_encryption_header.rar", false},
};

class RarArchive : public RealTool, public ::testing::WithParamInterface<RarArchiveCase> {
protected:
    std::wstring Path() const { return RealArchive(GetParam().file); }
    std::vector<ArchiveMember> Admitted(uint32_t sizeLimit) const { return AdmittedMembers(GetParam().file, sizeLimit); }

    // A member the plug-in can hand over: bsdtar extracts it, and its name
    // passes through the code page the tool prints in.
    static bool Deliverable(const ArchiveMember& member) {
        return member.kind == MemberKind::File && AskableByName(member);
    }
};

INSTANTIATE_TEST_SUITE_P(RealRar, RarArchive, ::testing::ValuesIn(kRarArchives),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(RarArchive, IsRecognisedAsAnArchive) {
    char head[2048] = {};
    EXPECT_EQ(plugin_->IsSupportedW(Path().c_str(), reinterpret_cast<DWORD_PTR>(head)), 1);
}

// Every file the tool lists appears once, in its order, with its size, its
// bare name and the archive file's time; folders, symbolic links and hard
// links (listed with size 0) are left out. Both exports agree.
TEST_P(RarArchive, ListsEveryFileOnceInTheToolsOrderWithoutFoldersOrLinks) {
    const std::vector<ArchiveMember> expected = Admitted(kDefaultLimit);
    std::vector<fileInfoW> wide;
    std::vector<fileInfo> narrow;
    const int wideResult = ListWide(Path(), wide);
    const int narrowResult = ListNarrow(Path(), narrow);
    if (!GetParam().toolLists) {
        // The tool fails without listing anything: no empty archive, an error.
        EXPECT_EQ(wideResult, kReadError);
        EXPECT_EQ(narrowResult, kReadError);
        EXPECT_TRUE(wide.empty());
        EXPECT_TRUE(narrow.empty());
        return;
    }
    ASSERT_EQ(wideResult, kSuccess);
    ASSERT_EQ(narrowResult, kSuccess);
    ASSERT_EQ(wide.size(), expected.size());
    ASSERT_EQ(narrow.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(Describe(expected[i]));
        ExpectRecordOf(expected[i], i, wide[i]);
        ExpectRecordOf(expected[i], i, narrow[i]);
        EXPECT_EQ(wide[i].timestamp, kRealArchiveTime);
        EXPECT_EQ(narrow[i].timestamp, kRealArchiveTime);
    }
    for (const ArchiveMember& member : MembersOf(GetParam().file)) {
        if (member.kind != MemberKind::Link && member.kind != MemberKind::Folder) continue;
        for (const fileInfoW& record : wide) {
            EXPECT_NE(FilenameOf(record), Utf8(AsAnsiCodePageShowsIt(BareName(member.name))))
                << "a link or folder is listed: " << Describe(member);
        }
    }
}

// Every listed entry, into memory and into the host's folder: exactly the
// member's bytes, or (encrypted data, a CRC error, a name the code page
// cannot carry) a failure code with nothing written anywhere.
TEST_P(RarArchive, DeliversEachEntryExactlyOrFailsLeavingNothing) {
    const std::vector<ArchiveMember> expected = Admitted(kDefaultLimit);
    std::vector<fileInfoW> records;
    const int listed = ListWide(Path(), records);
    if (!GetParam().toolLists) {
        std::string bytes;
        EXPECT_EQ(listed, kReadError);
        EXPECT_EQ(ExtractWide(Path(), 0, bytes), kReadError);
        EXPECT_TRUE(bytes.empty());
    } else {
        ASSERT_EQ(listed, kSuccess);
        ASSERT_EQ(records.size(), expected.size());
    }
    const std::wstring folder = FreshOutputFolder(L"rar");
    for (const ArchiveMember& member : expected) {
        SCOPED_TRACE(Describe(member));
        const uint32_t position = PositionOf(expected, member);
        std::string wide;
        const int wideResult = ExtractWide(Path(), position, wide);
        const std::wstring subfolder = folder + L"\\" + std::to_wstring(position);
        ::CreateDirectoryW(subfolder.c_str(), nullptr);
        const int fileResult = ExtractIntoFolder(Path(), position, subfolder);
        if (member.kind == MemberKind::Unreadable && wideResult == kSuccess) {
            // The manifest's bsdtar (3.6) fails this entry's check; a newer
            // tool that decodes it and passes the entry's own CRC delivers it
            // whole, at its listed size and into a file alike.
            std::cout << "[ observed ] " << Describe(member) << ": extracted by this tool, not by the manifest's\n";
            EXPECT_EQ(wide.size(), member.size);
            EXPECT_EQ(fileResult, kSuccess);
        } else if (Deliverable(member)) {
            const std::string content = ContentOf(member);
            ASSERT_EQ(wideResult, kSuccess);
            EXPECT_TRUE(wide == content) << "memory: other bytes than the member's (" << wide.size() << ")";
            ASSERT_EQ(fileResult, kSuccess);
            EXPECT_TRUE(ReadFileBytes(subfolder + L"\\" + BareName(member.name)) == content) << "file output";
        } else {
            EXPECT_EQ(wideResult, kReadError);
            EXPECT_TRUE(wide.empty());
            // A name with "?" in it is refused as a file name before anything runs.
            EXPECT_TRUE(fileResult == kReadError || fileResult == kWriteError) << fileResult;
            EXPECT_EQ(FilesBelow(subfolder), std::vector<std::wstring>{});
        }
    }
    EXPECT_EQ(FilesLeftInTemporaryFolder(), std::vector<std::wstring>{});
}

// With maxMB 1 and 2 the entry of exactly 1 MiB is still offered and
// delivered whole, through both exports; the 20 MB one is left out, and the
// positions after it stay gapless.
TEST_F(RealTool, RarKeepsTheOneMiBEntryUnderLimitsOfOneAndTwoMiB) {
    struct Case {
        const wchar_t* archive;
        uint32_t megabytes;
        size_t entries;
    };
    const Case cases[] = {
        {L"rar_binary_data.rar", 1, 2},        // 1 MiB exactly, then 32 KB
        {L"rar_binary_data.rar", 2, 2},
        {L"rar_multi_lzss_blocks.rar", 1, 0},  // 20 MB
        {L"rar_multi_lzss_blocks.rar", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.archive) + ", maxMB=" + std::to_string(c.megabytes));
        UseSizeLimit(c.megabytes);
        const std::wstring path = RealArchive(c.archive);
        const std::vector<ArchiveMember> expected = AdmittedMembers(c.archive, c.megabytes << 20);
        ASSERT_EQ(expected.size(), c.entries);
        std::vector<fileInfoW> records;
        ASSERT_EQ(ListWide(path, records), kSuccess);
        ASSERT_EQ(records.size(), expected.size());
        for (size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(Describe(expected[i]));
            ExpectRecordOf(expected[i], i, records[i]);
        }
        const ArchiveMember* oneMiB = Named(expected, L"random_data.bin");
        if (oneMiB == nullptr) continue;
        ASSERT_EQ(oneMiB->size, kOneMiB);
        std::string bytes;
        ASSERT_EQ(ExtractWide(path, PositionOf(expected, *oneMiB), bytes), kSuccess);
        EXPECT_TRUE(bytes == ContentOf(*oneMiB)) << "other bytes than the member's (" << bytes.size() << ")";
        ASSERT_EQ(ExtractNarrow(path, PositionOf(expected, *oneMiB), bytes), kSuccess);
        EXPECT_TRUE(bytes == ContentOf(*oneMiB)) << "narrow export: other bytes (" << bytes.size() << ")";
    }
}

// A solid stream decoded from its start for each entry: asked for last to
// first, every entry is still its own.
TEST_F(RealTool, SolidRarEntriesComeOutRightInAnyOrder) {
    const std::wstring path = RealArchive(L"rar5_multiple_files_solid.rar");
    const std::vector<ArchiveMember> expected = AdmittedMembers(L"rar5_multiple_files_solid.rar", kDefaultLimit);
    ASSERT_EQ(expected.size(), 4u);
    std::vector<fileInfoW> records;
    ASSERT_EQ(ListWide(path, records), kSuccess);
    for (size_t i = expected.size(); i-- > 0;) {
        SCOPED_TRACE(Describe(expected[i]));
        std::string bytes;
        ASSERT_EQ(ExtractWide(path, static_cast<uint32_t>(i), bytes), kSuccess);
        EXPECT_TRUE(bytes == ContentOf(expected[i]));
    }
}

// A name outside the BMP passes through the tool's code page as "?": the
// wide record shows it so, the real name finds no entry, and asking for the
// entry fails rather than delivering another.
TEST_F(RealTool, RarNamesOutsideTheBmpNeverReachAnotherEntry) {
    const std::wstring path = RealArchive(L"rar5_unicode.rar");
    const std::vector<ArchiveMember> expected = AdmittedMembers(L"rar5_unicode.rar", kDefaultLimit);
    ASSERT_EQ(expected.size(), 1u) << "one file; a hard link and a symbolic link to it";
    const std::wstring name = BareName(expected[0].name);
    ASSERT_EQ(name, L"\U0001F44B\U0001F30E.txt");
    std::vector<fileInfoW> records;
    ASSERT_EQ(ListWide(path, records), kSuccess);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(FieldText(records[0].filename), AsAnsiCodePageShowsIt(name));
    fileInfoW found{};
    EXPECT_EQ(plugin_->GetFileInfoW(path.c_str(), 0, name.c_str(), kFileInput, &found), kNotFound);
    std::string bytes;
    EXPECT_EQ(ExtractWide(path, 0, bytes), kReadError);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(FilesLeftInTemporaryFolder(), std::vector<std::wstring>{});
}

// Files that are no archive: prose and a picture. The tool says it does not
// recognise them, and the plug-in says the same through every export.
class NotAnArchive : public RealTool, public ::testing::WithParamInterface<const wchar_t*> {};

INSTANTIATE_TEST_SUITE_P(Files, NotAnArchive, ::testing::Values(L"notes.txt", L"picture.png"),
                         [](const auto& info) { return Utf8(info.param).substr(0, Utf8(info.param).find('.')); });

TEST_P(NotAnArchive, IsRefusedByEveryExport) {
    const std::wstring path = RealArchive(GetParam());
    char head[2048] = {};
    EXPECT_EQ(plugin_->IsSupportedW(path.c_str(), reinterpret_cast<DWORD_PTR>(head)), 0);
    EXPECT_EQ(plugin_->IsSupported(AnsiFromWide(path).c_str(), reinterpret_cast<DWORD_PTR>(head)), 0);
    std::vector<fileInfoW> wide;
    EXPECT_EQ(ListWide(path, wide), kUnsupportedFormat);
    std::vector<fileInfo> narrow;
    EXPECT_EQ(ListNarrow(path, narrow), kUnsupportedFormat);
    std::string bytes;
    EXPECT_EQ(ExtractWide(path, 0, bytes), kUnsupportedFormat);
    EXPECT_TRUE(bytes.empty());
}

// bsdtar takes a text of one word a line for an mtree file list: to the tool
// it is an archive of entries without size, which no listing admits. The
// plug-in follows the tool: the file is supported and lists nothing.
TEST_F(RealTool, WordListTheToolReadsAsAFileListGivesAnEmptyListing) {
    const std::wstring path = RealArchive(L"names.txt");
    char head[2048] = {};
    EXPECT_EQ(plugin_->IsSupportedW(path.c_str(), reinterpret_cast<DWORD_PTR>(head)), 1);
    std::vector<fileInfoW> records;
    EXPECT_EQ(ListWide(path, records), kSuccess);
    EXPECT_TRUE(records.empty());
    std::string bytes;
    EXPECT_NE(ExtractWide(path, 0, bytes), kSuccess);
}

// The tool in a folder with a space in its name, as under "Program Files":
// its runtime would cut an unquoted program name at the blank and take the
// rest of the path for its first argument, so a text file would pass for an
// archive and a good archive would list nothing.
TEST_F(RealTool, ToolInAFolderWithASpaceSupportsListsAndDelivers) {
    const std::wstring folder = plugin_.root() + L"\\Program Files\\bsdtar";
    ASSERT_TRUE(::CreateDirectoryW((plugin_.root() + L"\\Program Files").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(::CopyFileW((WindowsTarFolder() + L"\\tar.exe").c_str(), (folder + L"\\tar.exe").c_str(), FALSE));
    plugin_.WriteSettings({folder, std::nullopt, std::nullopt});

    char head[2048] = {};
    EXPECT_EQ(plugin_->IsSupportedW(RealArchive(L"notes.txt").c_str(), reinterpret_cast<DWORD_PTR>(head)), 0);
    const std::wstring archive = RealArchive(L"sample.7z");
    EXPECT_EQ(plugin_->IsSupportedW(archive.c_str(), reinterpret_cast<DWORD_PTR>(head)), 1);
    const std::vector<ArchiveMember> expected = AdmittedMembers(L"sample.7z", kDefaultLimit);
    std::vector<fileInfoW> records;
    ASSERT_EQ(ListWide(archive, records), kSuccess);
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(Describe(expected[i]));
        ExpectRecordOf(expected[i], i, records[i]);
    }
    const ArchiveMember* member = Named(expected, L"my notes/read me.txt");
    ASSERT_NE(member, nullptr);
    std::string bytes;
    ASSERT_EQ(ExtractWide(archive, PositionOf(expected, *member), bytes), kSuccess);
    EXPECT_TRUE(bytes == ContentOf(*member)) << "other bytes than the member's (" << bytes.size() << ")";
}

TEST_F(RealTool, UnloadingRemovesTheWorkFolder) {
    const std::wstring archive = RealArchive(L"sample.zip");
    std::vector<fileInfoW> records;
    ASSERT_EQ(ListWide(archive, records), kSuccess);
    ASSERT_FALSE(records.empty());
    std::string bytes;
    ASSERT_EQ(ExtractWide(archive, static_cast<uint32_t>(records.size() - 1), bytes), kSuccess);
    ASSERT_TRUE(Exists(PluginUnderTest::WorkFolder()));
    plugin_.Unload();
    EXPECT_FALSE(Exists(PluginUnderTest::WorkFolder()));
}

}  // namespace
}  // namespace quarn::e2e
