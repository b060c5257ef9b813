// The "path" setting through the exports: records carry their folder parts
// (shortened where they do not fit the wide or the narrow field), a host's
// "folder\name" finds its entry, and without the setting every record is
// what it always was. Runs under code page 1252 and 932: the tool prints in
// the ANSI code page, Japanese folder names as "?" in 1252.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bridge/child_process.h"
#include "plugin/code_pages.h"
#include "plugin/unique_handles.h"
#include "tests/support/built_files.h"
#include "tests/e2e/support/host_block.h"
#include "tests/e2e/support/host_codes.h"
#include "tests/e2e/support/plugin_under_test.h"

namespace quarn::e2e {
namespace {

constexpr size_t kFieldLimit = kRecordTextUnits - 1;
const std::wstring kMarkerStart = L"\u2026";

// 写真 (photo), 桜 (cherry blossom), 表 (ends in the byte "\" in code page 932).
const std::wstring kPhoto = L"\x5199\x771F";
const std::wstring kCherry = L"\x685C";
const std::wstring kTable = L"\x8868";

// Folders named by `name` and a number, "/" after each.
std::wstring Folders(size_t count, const std::wstring& name) {
    std::wstring folders;
    for (size_t i = 0; i < count; ++i) folders += name + std::to_wstring(10 + i) + L"/";
    return folders;
}

// 275 units: too long for the wide field.
const std::wstring kLongFolders = Folders(25, L"chapter-");
// 30 x 5 units = 150 units, 270 bytes in code page 932: whole in the wide
// field, too long for the narrow one there; 150 bytes in 1252.
const std::wstring kJapaneseFolders = Folders(30, kPhoto + kTable);

struct Member {
    std::wstring name;
    std::string bytes;
};

const std::vector<Member> kVolumes = {
    {L"vol1/", ""},
    {L"vol1/001.jpg", "vol1 page 1"},
    {L"vol1/002.jpg", "vol1 page 2"},
    {L"vol2/", ""},
    {L"vol2/001.jpg", "vol2 page 1 is longer"},
    {L"vol2/sub/001.jpg", "vol2 sub page 1"},
    {L"cover.jpg", "the cover"},
    {kPhoto + L"/" + kCherry + L".jpg", "cherry"},
    {kLongFolders + L"p.jpg", "deep page"},
    {kJapaneseFolders + kTable + L".png", "deep japanese page"},
};

// The folder part of each listed file, "/" as "\", before the tool's code
// page has its say.
const std::vector<std::wstring> kFolderParts = {
    L"vol1\\", L"vol1\\", L"vol2\\", L"vol2\\sub\\", L"", kPhoto + L"\\", L"", L"",
};

std::wstring Backslashed(std::wstring text) {
    for (wchar_t& unit : text) {
        if (unit == L'/') unit = L'\\';
    }
    return text;
}

// `text` as the tool prints it and the plug-in reads it back: through the
// ANSI code page, which turns characters it lacks into "?".
std::wstring AsListed(const std::wstring& text) {
    std::string line = NameListing({{text, 1}});
    line.resize(line.size() - 2);  // CR LF
    return WideFromCodePage(line, CP_ACP);
}

// A folder part shortened to fit: the marker and eight hexadecimal digits,
// a "\", then whole folders from the end of `folder`, as many as fit.
void ExpectShortened(const std::wstring& folder, const std::wstring& fitted, size_t limit) {
    EXPECT_EQ(0u, fitted.find(kMarkerStart)) << test::Utf8(fitted);
    EXPECT_LE(fitted.size(), limit);
    const std::wstring kept = fitted.substr(fitted.find(L'\\') + 1);
    ASSERT_FALSE(kept.empty());
    ASSERT_LT(kept.size(), folder.size());
    EXPECT_EQ(folder.substr(folder.size() - kept.size()), kept);
    EXPECT_EQ(L'\\', folder[folder.size() - kept.size() - 1]) << "whole folders only";
}

class FolderParts : public testing::Test {
protected:
    void SetUp() override {
        // Each run is meant for one code page; a missing locale would
        // silently run the other.
        if (const auto expected = EnvironmentVariable(L"QUARN_EXPECTED_ACP")) {
            ASSERT_EQ(*expected, std::to_wstring(::GetACP())) << "LANG=ja_JP.UTF-8 gives 932: is the locale installed?";
        }
        ASSERT_TRUE(plugin.loaded()) << plugin.error();
        std::vector<ListedEntry> entries;
        for (const Member& member : kVolumes) {
            entries.push_back({member.name, member.bytes.size()});
            if (!member.bytes.empty()) plugin.tool().ScriptMember(L"volumes.tar", member.name, member.bytes);
        }
        plugin.tool().ScriptListing(L"volumes.tar", entries);
        archive = plugin.WriteArchive(L"volumes.tar");
    }

    void WritePathSetting(const std::optional<std::wstring>& value) {
        std::wstring text = L"[UserSetting]\r\ndir=" + plugin.tool().folder() + L"\r\n";
        if (value) text += L"path=" + *value + L"\r\n";
        plugin.WriteSettingsText(text);
    }

    template <typename Record>
    std::vector<Record> Listing(HostBlock& block) {
        if (sizeof(Record) == sizeof(fileInfoW)) {
            EXPECT_EQ(0, plugin->GetArchiveInfoW(archive.c_str(), 0, 0, block.out()));
        } else {
            EXPECT_EQ(0, plugin->GetArchiveInfo(Narrow(archive).c_str(), 0, 0, block.out()));
        }
        return ListingRecords<Record>(block);
    }

    static std::string Narrow(const std::wstring& text) { return CodePageFromWide(text, CP_ACP); }

    // The listed files' folder parts as the wide records hold them whole.
    static std::vector<std::wstring> ListedFolderParts() {
        std::vector<std::wstring> parts;
        for (const std::wstring& part : kFolderParts) parts.push_back(AsListed(part));
        parts[6] = Backslashed(kLongFolders);
        parts[7] = AsListed(Backslashed(kJapaneseFolders));
        return parts;
    }

    PluginUnderTest plugin;
    std::wstring archive;
};

TEST_F(FolderParts, WideRecordsHoldEachFilesFolderPartWithinTheField) {
    WritePathSetting(L"1");
    HostBlock block;
    const std::vector<fileInfoW> records = Listing<fileInfoW>(block);
    const std::vector<std::wstring> folders = ListedFolderParts();
    ASSERT_EQ(folders.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const std::wstring path = FieldText(records[i].path);
        if (folders[i].size() <= kFieldLimit) {
            EXPECT_EQ(folders[i], path);
        } else {
            ExpectShortened(folders[i], path, kFieldLimit);
        }
        for (size_t unit = path.size(); unit < kRecordTextUnits; ++unit) EXPECT_EQ(0, records[i].path[unit]);
    }
    EXPECT_EQ(L"", FieldText(records[4].path)) << "an entry at the root";
    EXPECT_EQ(L"p.jpg", FieldText(records[6].filename));
}

TEST_F(FolderParts, NarrowRecordsHoldTheFolderPartWithin199BytesOfTheCodePage) {
    WritePathSetting(L"1");
    HostBlock wideBlock;
    HostBlock narrowBlock;
    const std::vector<fileInfoW> wide = Listing<fileInfoW>(wideBlock);
    const std::vector<fileInfo> narrow = Listing<fileInfo>(narrowBlock);
    ASSERT_EQ(wide.size(), narrow.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        SCOPED_TRACE(i);
        const std::wstring widePath = FieldText(wide[i].path);
        const std::string narrowPath = FieldText(narrow[i].path);
        const std::string whole = Narrow(widePath);
        if (whole.size() <= kFieldLimit) {
            EXPECT_EQ(whole, narrowPath);
        } else {
            EXPECT_LE(narrowPath.size(), kFieldLimit);
            ExpectShortened(widePath, WideFromCodePage(narrowPath, CP_ACP), kFieldLimit);
        }
        EXPECT_EQ(Narrow(FieldText(wide[i].filename)), FieldText(narrow[i].filename));
    }
    // The Japanese folders: whole in the wide record; in code page 932 their
    // 270 bytes are too many for the narrow one.
    EXPECT_EQ(AsListed(Backslashed(kJapaneseFolders)), FieldText(wide[7].path));
    if (::GetACP() == 932) EXPECT_LT(FieldText(narrow[7].path).size(), Narrow(FieldText(wide[7].path)).size());
}

TEST_F(FolderParts, WithoutTheSettingEveryRecordIsWhatItWasAndWithItOnlyThePathDiffers) {
    plugin.WriteSettings({});
    HostBlock wideDefault;
    HostBlock narrowDefault;
    const std::vector<fileInfoW> wide = Listing<fileInfoW>(wideDefault);
    const std::vector<fileInfo> narrow = Listing<fileInfo>(narrowDefault);
    ASSERT_EQ(8u, wide.size());
    for (const fileInfoW& record : wide) {
        for (wchar_t unit : record.path) EXPECT_EQ(0, unit);
    }
    for (const fileInfo& record : narrow) {
        for (char byte : record.path) EXPECT_EQ(0, byte);
    }
    const auto sameBytes = [](const HostBlock& a, const HostBlock& b) {
        return a.bytes() == b.bytes() && std::memcmp(a.get(), b.get(), a.bytes()) == 0;
    };
    for (const wchar_t* value : {L"0", L"", L"yes", L"2", L"true"}) {
        SCOPED_TRACE(test::Utf8(value));
        WritePathSetting(std::wstring(value));
        HostBlock wideBlock;
        HostBlock narrowBlock;
        Listing<fileInfoW>(wideBlock);
        Listing<fileInfo>(narrowBlock);
        EXPECT_TRUE(sameBytes(wideDefault, wideBlock));
        EXPECT_TRUE(sameBytes(narrowDefault, narrowBlock));
    }

    // With the setting, clearing the path fields gives the default blocks back.
    WritePathSetting(L"1");
    HostBlock wideBlock;
    HostBlock narrowBlock;
    Listing<fileInfoW>(wideBlock);
    Listing<fileInfo>(narrowBlock);
    ASSERT_EQ(wideDefault.bytes(), wideBlock.bytes());
    ASSERT_EQ(narrowDefault.bytes(), narrowBlock.bytes());
    auto* wideRecords = static_cast<fileInfoW*>(wideBlock.get());
    auto* narrowRecords = static_cast<fileInfo*>(narrowBlock.get());
    for (size_t i = 0; i < wide.size(); ++i) {
        std::memset(wideRecords[i].path, 0, sizeof wideRecords[i].path);
        std::memset(narrowRecords[i].path, 0, sizeof narrowRecords[i].path);
    }
    EXPECT_TRUE(sameBytes(wideDefault, wideBlock));
    EXPECT_TRUE(sameBytes(narrowDefault, narrowBlock));
}

TEST_F(FolderParts, FileInfoFindsFolderAndNameAndABareNameFindsTheFirst) {
    const std::wstring photo = AsListed(kPhoto) + L"\\" + AsListed(kCherry + L".jpg");
    const struct {
        const char* what;
        const wchar_t* setting;
        std::wstring name;
        int code;
        size_t position;
    } cases[] = {
        {"folder\\name", L"1", L"vol2\\001.jpg", kSuccess, 2},
        {"folder/name", L"1", L"vol2/001.jpg", kSuccess, 2},
        {"without regard to case, nested", L"1", L"VOL2/Sub\\001.JPG", kSuccess, 3},
        {"a bare name: the first of that name", L"1", L"001.jpg", kSuccess, 0},
        {"a bare name at the root", L"1", L"cover.jpg", kSuccess, 4},
        {"a Japanese folder as listed", L"1", photo, kSuccess, 5},
        {"a wrong folder", L"1", L"vol3\\001.jpg", kNotImplemented, 0},
        {"a folder's last part alone", L"1", L"sub\\001.jpg", kNotImplemented, 0},
        {"a root entry with a folder", L"1", L"vol1\\cover.jpg", kNotImplemented, 0},
        {"a folder", L"1", L"vol1\\", kNotImplemented, 0},
        {"without the setting, folder\\name", L"0", L"vol2\\001.jpg", kNotImplemented, 0},
        {"without the setting, a bare name", L"0", L"001.jpg", kSuccess, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WritePathSetting(std::wstring(c.setting));
        fileInfoW wide{};
        ASSERT_EQ(c.code, plugin->GetFileInfoW(archive.c_str(), 0, c.name.c_str(), 0, &wide));
        fileInfo narrow{};
        ASSERT_EQ(c.code, plugin->GetFileInfo(Narrow(archive).c_str(), 0, Narrow(c.name).c_str(), 0, &narrow));
        if (c.code != kSuccess) continue;
        EXPECT_EQ(c.position, wide.position);
        EXPECT_EQ(c.position, narrow.position);
        const std::wstring expected = *c.setting == L'1' ? ListedFolderParts()[c.position] : L"";
        EXPECT_EQ(expected, FieldText(wide.path));
        EXPECT_EQ(Narrow(expected), FieldText(narrow.path));
    }
}

TEST_F(FolderParts, AShortenedFolderPartAsListedFindsItsEntry) {
    // Both long ones, as the wide and as the narrow listing give them: in
    // code page 932 the narrow record shortens the Japanese folders, which
    // the wide one holds whole.
    WritePathSetting(L"1");
    HostBlock wideBlock;
    HostBlock narrowBlock;
    const std::vector<fileInfoW> wide = Listing<fileInfoW>(wideBlock);
    const std::vector<fileInfo> narrow = Listing<fileInfo>(narrowBlock);
    ASSERT_EQ(8u, wide.size());
    ASSERT_EQ(8u, narrow.size());
    for (size_t position : {6u, 7u}) {
        SCOPED_TRACE(position);
        const std::wstring wideName = FieldText(wide[position].path) + FieldText(wide[position].filename);
        fileInfoW wideRecord{};
        ASSERT_EQ(kSuccess, plugin->GetFileInfoW(archive.c_str(), 0, wideName.c_str(), 0, &wideRecord));
        EXPECT_EQ(0, std::memcmp(&wide[position], &wideRecord, sizeof wideRecord));

        const std::string narrowName = FieldText(narrow[position].path) + FieldText(narrow[position].filename);
        fileInfo narrowRecord{};
        ASSERT_EQ(kSuccess, plugin->GetFileInfo(Narrow(archive).c_str(), 0, narrowName.c_str(), 0, &narrowRecord));
        EXPECT_EQ(0, std::memcmp(&narrow[position], &narrowRecord, sizeof narrowRecord));
    }
}

TEST_F(FolderParts, RetrievalIsUnchangedAndAChangedSettingListsAfresh) {
    WritePathSetting(L"1");
    HostBlock listing;
    ASSERT_EQ(0, plugin->GetArchiveInfoW(archive.c_str(), 0, 0, listing.out()));

    // Into memory: the bytes of the entry at that position.
    plugin.tool().ClearRuns();
    HostBlock page;
    ASSERT_EQ(0, plugin->GetFileW(archive.c_str(), 3, reinterpret_cast<LPWSTR>(page.out()), kToMemory,
                                  nullptr, 0));
    EXPECT_EQ(kVolumes[5].bytes, std::string(static_cast<const char*>(page.get()), page.bytes()));
    EXPECT_EQ(1u, plugin.tool().Runs().size()) << "the extraction alone";

    // Into a folder: dest\filename, no folder made for the entry's own.
    std::wstring output = plugin.OutputFolder();
    ASSERT_EQ(0, plugin->GetFileW(archive.c_str(), 2, &output[0], kFileInput, nullptr, 0));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((output + L"\\001.jpg").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((output + L"\\vol2").c_str()));

    // The listing kept was made with folder parts: under the other setting
    // the archive is listed again before the extraction.
    WritePathSetting(L"0");
    plugin.tool().ClearRuns();
    page.reset();
    ASSERT_EQ(0, plugin->GetFileW(archive.c_str(), 3, reinterpret_cast<LPWSTR>(page.out()), kToMemory,
                                  nullptr, 0));
    EXPECT_EQ(kVolumes[5].bytes, std::string(static_cast<const char*>(page.get()), page.bytes()));
    const std::vector<std::wstring> runs = plugin.tool().Runs();
    ASSERT_EQ(3u, runs.size());
    EXPECT_EQ(plugin.tool().ListCommand(L"tvf", archive), runs[0]);
    EXPECT_EQ(plugin.tool().ListCommand(L"tf", archive), runs[1]);
}

TEST_F(FolderParts, SpihostListShowsThePathColumnFilled) {
    WritePathSetting(L"1");
    const std::wstring outPath = plugin.root() + L"\\spihost-out.txt";
    DWORD exitCode = 0xFFFFFFFF;
    {
        UniqueFile out(::CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0,
                                     nullptr));
        ASSERT_TRUE(out.valid());
        ChildStart how;
        how.commandLine = L"\"" + test::WindowsPathOfBuiltFile(SPIHOST_EXE) + L"\" list \"" + plugin.pluginPath() +
                          L"\" \"" + archive + L"\"";
        how.output = out.get();
        how.error = out.get();
        how.creationFlags = 0;
        ChildProcess spihost;
        ASSERT_TRUE(spihost.Start(how));
        if (!spihost.Wait(60000, &exitCode)) spihost.Terminate();
    }
    const std::string table = test::ReadFileBytes(outPath);
    EXPECT_EQ(0u, exitCode) << table;
    // Its lines as "method  path  filename", UTF-8; the long folder part
    // behind its marker "…".
    for (const char* row : {"TAR     vol1\\ ", "TAR     vol2\\ ", "TAR     vol2\\sub\\ ", "TAR     \xE2\x80\xA6"}) {
        EXPECT_NE(std::string::npos, table.find(row)) << row << "\n" << table;
    }
    EXPECT_NE(std::string::npos, table.find("8 entries")) << table;
}

}  // namespace
}  // namespace quarn::e2e
