// Paths the tool cannot be handed in their long form: an archive, the work
// folder (a TEMP under a user name outside the code page) or the tool folder.
// With the volume's short names the tool gets those and answers; with none
// (a volume that makes none; Wine always makes them, so the short-name call
// is made to find none) the tool is never started: IsSupportedW answers 0,
// every query and retrieval 6. The exports are linked in, so their settings
// file is the one beside this program. Code page 1252.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

#include "cache/listing_cache.h"
#include "plugin/exports.h"
#include "plugin/system_calls.h"
#include "tests/support/built_files.h"
#include "tests/support/system_call_probe.h"
#include "tests/support/temp_folder.h"

namespace quarn {
namespace {

using test::WriteFileBytes;

// The file's first bytes as a host hands them over; the plug-in reads them
// not at all.
const char kHead[2048] = {};

DWORD WINAPI NoShortNames(LPCWSTR, LPWSTR, DWORD) {
    ::SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
}

class VolumeWithoutShortNames : public test::ReplacedSystemCalls {
public:
    VolumeWithoutShortNames()
        : ReplacedSystemCalls([](SystemCalls& calls) { calls.getShortPathName = &NoShortNames; }) {}
};

// Sets TMP and TEMP for a scope.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::wstring& folder) {
        for (const wchar_t* name : {L"TMP", L"TEMP"}) {
            wchar_t value[MAX_PATH];
            const DWORD units = ::GetEnvironmentVariableW(name, value, MAX_PATH);
            previous_[name == std::wstring(L"TMP") ? 0 : 1] = units > 0 && units < MAX_PATH ? value : L"";
            ::SetEnvironmentVariableW(name, folder.c_str());
        }
    }
    ~TemporaryFolder() {
        ::SetEnvironmentVariableW(L"TMP", previous_[0].empty() ? nullptr : previous_[0].c_str());
        ::SetEnvironmentVariableW(L"TEMP", previous_[1].empty() ? nullptr : previous_[1].c_str());
    }

private:
    std::wstring previous_[2];
};

// quarn.ini beside this program in UTF-16, so that a folder named outside
// the code page is read as written.
void WriteSettings(const std::wstring& toolFolder) {
    const std::wstring text = L"\uFEFF[UserSetting]\r\ndir=" + toolFolder + L"\r\n";
    WriteFileBytes(test::SettingsFileBesideThisProgram(),
                   std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t)));
}

struct Case {
    const char* what;
    const wchar_t* archiveFolder;  // under the test's folder
    const wchar_t* archiveName;
    const wchar_t* toolFolder;
    const wchar_t* temp;
    // Whether the tool double can answer through short forms: it finds its
    // script by the archive's name, which a short form changes.
    bool doubleAnswersShortForms;
};

const Case kCases[] = {
    {"archive in a folder outside the code page", L"Zdj\u0119cia", L"photos.7z", L"tools", L"temp", true},
    {"archive named with fullwidth quotation marks", L"archives", L"a\uFF02 -P \uFF02b.7z", L"tools", L"temp", false},
    {"archive named with a fullwidth hyphen", L"archives", L"\uFF0DP.7z", L"tools", L"temp", false},
    {"TEMP under a user name outside the code page", L"archives", L"photos.7z", L"tools",
     L"U\u017Cytkownik\\Temp", true},
    {"tool folder outside the code page", L"archives", L"photos.7z", L"narz\u0119dzia", L"temp", true},
};

class InexactPaths : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (::GetACP() != 1252) GTEST_SKIP() << "written for code page 1252, this is " << ::GetACP();
        const Case& c = GetParam();
        tools_ = root_ / c.toolFolder;
        ::CreateDirectoryW(tools_.c_str(), nullptr);
        ASSERT_TRUE(::CopyFileW(test::WindowsPathOfBuiltFile(TAR_DOUBLE_EXE).c_str(), (tools_ + L"\\tar.exe").c_str(),
                                FALSE));
        WriteSettings(tools_);
        archive_ = root_ / (std::wstring(c.archiveFolder) + L"\\" + c.archiveName);
        WriteFileBytes(archive_, "not read by the double, only by the head check");
        const std::wstring scripts = tools_ + L"\\" + c.archiveName;
        WriteFileBytes(scripts + L".tf", "a.jpg\r\n");
        WriteFileBytes(scripts + L".tvf", "-rw-r--r--  0 u g 5 Jan 01  2020 a.jpg\r\n");
        WriteFileBytes(scripts + L".xf\\a.jpg", "jpeg!");
        const std::wstring temp = root_ / c.temp;
        WriteFileBytes(temp + L"\\placeholder", "");
        temp_.emplace(temp);
        listingCache.Clear();
    }
    void TearDown() override {
        listingCache.Clear();
        temp_.reset();
    }

    std::wstring Log() const { return test::FromUtf8(test::ReadFileBytes(tools_ + L"\\log.txt")); }

    test::TempFolder root_;
    std::wstring tools_;
    std::wstring archive_;
    std::optional<TemporaryFolder> temp_;
};

TEST_P(InexactPaths, WithoutShortNamesTheToolIsNeverStarted) {
    VolumeWithoutShortNames volume;
    EXPECT_EQ(0, IsSupportedW(archive_.c_str(), reinterpret_cast<DWORD_PTR>(kHead)));
    HLOCAL listing = reinterpret_cast<HLOCAL>(0x5A5A);
    EXPECT_EQ(6, GetArchiveInfoW(archive_.c_str(), 0, 0, &listing));
    EXPECT_EQ(nullptr, listing);
    fileInfoW record = {};
    EXPECT_EQ(6, GetFileInfoW(archive_.c_str(), 0, L"a.jpg", 0, &record));
    HLOCAL entry = nullptr;
    EXPECT_EQ(6, GetFileW(archive_.c_str(), 0, reinterpret_cast<LPWSTR>(&entry), 0x100, nullptr, 0));
    EXPECT_EQ(nullptr, entry);
    EXPECT_EQ(L"", Log()) << "the tool was started";
}

TEST_P(InexactPaths, WithShortNamesTheToolGetsThemAndNeverALookAlike) {
    const Case& c = GetParam();
    const int supported = IsSupportedW(archive_.c_str(), reinterpret_cast<DWORD_PTR>(kHead));
    HLOCAL entry = nullptr;
    const int retrieved = GetFileW(archive_.c_str(), 0, reinterpret_cast<LPWSTR>(&entry), 0x100, nullptr, 0);
    if (c.doubleAnswersShortForms) {
        EXPECT_EQ(1, supported) << test::Utf8(Log());
        ASSERT_EQ(0, retrieved) << test::Utf8(Log());
        EXPECT_EQ("jpeg!", std::string(static_cast<const char*>(entry), ::LocalSize(entry)));
        ::LocalFree(entry);
    }
    // Whatever the double made of them, every command line it got converts
    // exactly: no look-alike, and the archive named by its short form.
    const std::wstring log = Log();
    EXPECT_FALSE(log.empty()) << "the tool was never started";
    char narrow[4096];
    BOOL usedDefault = FALSE;
    EXPECT_GT(::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, log.c_str(), -1, narrow, sizeof narrow, nullptr,
                                    &usedDefault),
              0);
    EXPECT_FALSE(usedDefault) << test::Utf8(log);
}

INSTANTIATE_TEST_SUITE_P(Cases, InexactPaths, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace quarn
