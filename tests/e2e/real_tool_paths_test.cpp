// Paths the real tool cannot be handed in their long form, in code page
// 1252: an archive in a folder named outside the code page, archives whose
// names hold fullwidth look-alikes of '"' and '-', and a TEMP under a user
// name outside the code page. With the volume's short names the tool gets
// those and every listing and entry is right; without them the tool is not
// started and the file is left to other plug-ins.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/e2e/support/real_tool_host.h"

namespace quarn::e2e {
namespace {

using test::Utf8;

// The short form of an existing path when every character of it has an
// exact form in the ANSI code page; empty otherwise.
std::wstring ExactShortForm(const std::wstring& path) {
    wchar_t shortPath[MAX_PATH];
    const DWORD units = ::GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    if (units == 0 || units >= MAX_PATH) return {};
    BOOL usedDefault = FALSE;
    char narrow[2 * MAX_PATH];
    if (::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, shortPath, -1, narrow, sizeof narrow, nullptr,
                              &usedDefault) == 0 ||
        usedDefault) {
        return {};
    }
    return shortPath;
}

const wchar_t* const kInexactArchives[] = {
    L"Zdj\u0119cia\\sample.zip",
    L"a\uFF02 -P \uFF02b.zip",  // best fit would end the quoted path and hand the tool -P
    L"\uFF0DP \u0100.zip",
};

class RealToolPaths : public RealTool {
protected:
    void SetUp() override {
        RealTool::SetUp();
        if (::GetACP() != 1252) GTEST_SKIP() << "written for code page 1252, this is " << ::GetACP();
    }

    // A copy of sample.zip at `name` under the fixture, last written at the
    // same time.
    std::wstring CopyOfSample(const std::wstring& name) {
        const std::wstring path = plugin_.root() + L"\\" + name;
        const size_t slash = path.find_last_of(L'\\');
        ::CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
        EXPECT_TRUE(::CopyFileW(RealArchive(L"sample.zip").c_str(), path.c_str(), FALSE)) << Utf8(path);
        return path;
    }

    // `archive` gets the listing the sample itself gets, and each entry the
    // same answer: where the sample's comes out, the same member's bytes.
    void ExpectTheSample(const std::wstring& archive) {
        const std::wstring sample = RealArchive(L"sample.zip");
        const std::vector<ArchiveMember> expected = AdmittedMembers(L"sample.zip", kDefaultLimit);
        char head[2048] = {};
        EXPECT_EQ(plugin_->IsSupportedW(archive.c_str(), reinterpret_cast<DWORD_PTR>(head)), 1);
        std::vector<fileInfoW> sampleRecords;
        ASSERT_EQ(ListWide(sample, sampleRecords), kSuccess);
        std::vector<fileInfoW> records;
        ASSERT_EQ(ListWide(archive, records), kSuccess);
        ASSERT_EQ(records.size(), expected.size());
        ASSERT_EQ(records.size(), sampleRecords.size());
        size_t delivered = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(Utf8(expected[i].name));
            EXPECT_EQ(records[i].filesize, expected[i].size);
            EXPECT_EQ(FieldText(records[i].filename), FieldText(sampleRecords[i].filename));
            std::string sampleBytes;
            std::string bytes;
            const int sampleResult = ExtractWide(sample, static_cast<uint32_t>(i), sampleBytes);
            ASSERT_EQ(ExtractWide(archive, static_cast<uint32_t>(i), bytes), sampleResult);
            if (sampleResult != kSuccess) continue;
            EXPECT_TRUE(bytes == ContentOf(expected[i])) << "other bytes than the member's";
            ++delivered;
        }
        EXPECT_GT(delivered, records.size() / 2) << "most entries can be named in this code page";
    }
};

TEST_F(RealToolPaths, ArchivesNamedOutsideTheCodePageAreReadThroughTheirShortNames) {
    for (const wchar_t* name : kInexactArchives) {
        SCOPED_TRACE(Utf8(name));
        const std::wstring archive = CopyOfSample(name);
        if (ExactShortForm(archive).empty()) {
            std::cout << "[ SKIPPED ] " << Utf8(name) << ": this volume gives it no short name\n";
            continue;
        }
        ExpectTheSample(archive);
    }
    EXPECT_EQ(FilesLeftInTemporaryFolder(), std::vector<std::wstring>{});
}

TEST_F(RealToolPaths, WithoutShortNamesTheToolIsNotStartedAndTheFileIsLeftToOthers) {
    for (const wchar_t* name : kInexactArchives) {
        SCOPED_TRACE(Utf8(name));
        const std::wstring archive = CopyOfSample(name);
        if (!ExactShortForm(archive).empty()) {
            GTEST_SKIP() << "this volume makes a short name for every long one (Wine always does), so a path "
                            "without an exact form cannot be made here; inexact_paths_test makes the plug-in "
                            "find no short name instead";
        }
        char head[2048] = {};
        EXPECT_EQ(plugin_->IsSupportedW(archive.c_str(), reinterpret_cast<DWORD_PTR>(head)), 0);
        std::vector<fileInfoW> records;
        EXPECT_EQ(ListWide(archive, records), kReadError);
        std::string bytes;
        EXPECT_EQ(ExtractWide(archive, 0, bytes), kReadError);
    }
}

// %TEMP% holds the user's name; the work folder and the extraction's folder
// are handed to the tool by their short forms.
TEST_F(RealToolPaths, TemporaryFolderUnderAUserNameOutsideTheCodePage) {
    const std::wstring temp = plugin_.root() + L"\\U\u017Cytkownik";
    ASSERT_TRUE(::CreateDirectoryW(temp.c_str(), nullptr));
    ScopedEnvironmentVariable tmp(L"TMP", temp);
    ScopedEnvironmentVariable tempVariable(L"TEMP", temp);
    if (ExactShortForm(temp).empty()) GTEST_SKIP() << "this volume gives the folder no short name";
    ExpectTheSample(RealArchive(L"sample.zip"));
    EXPECT_EQ(FilesLeftInTemporaryFolder(), std::vector<std::wstring>{});
}

}  // namespace
}  // namespace quarn::e2e
