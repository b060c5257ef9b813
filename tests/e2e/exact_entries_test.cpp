// Every entry comes out as itself or not at all, with the real tool: names
// outside the code page (and names printed alike), the same name twice,
// names that look like options, links, archives cut short. The archives and
// what each entry must answer come from
// tests/e2e/fixtures/make_exact_archives.sh. The same program runs under
// code page 1252 and under 932.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/support/host_block.h"
#include "tests/e2e/support/host_codes.h"
#include "tests/e2e/support/plugin_under_test.h"
#include "tests/support/built_files.h"
#include "tests/support/folder_contents.h"
#include "tests/support/pattern_cases.h"
#include "tests/support/split.h"
#include "tests/support/temp_folder.h"

namespace quarn::e2e {
namespace {

using test::FilesBelow;
using test::FromUtf8;
using test::ReadFileBytes;
using test::Utf8;
using test::WindowsPathOfBuiltFile;

std::wstring ExactFolder() { return WindowsPathOfBuiltFile(QUARN_EXACT_ARCHIVES); }

// The name as the tool prints it in the ANSI code page: "?" for each
// character the code page lacks.
std::wstring AsPrinted(const std::wstring& text) {
    std::string narrow(text.size() * 4 + 1, '\0');
    const int bytes = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()),
                                            narrow.data(), static_cast<int>(narrow.size()), "?", nullptr);
    std::wstring printed(text.size() + 1, L'\0');
    const int units = ::MultiByteToWideChar(CP_ACP, 0, narrow.data(), bytes, printed.data(),
                                            static_cast<int>(printed.size()));
    printed.resize(units > 0 ? units : 0);
    return printed;
}

std::wstring BareName(const std::wstring& name) { return name.substr(name.find_last_of(L'/') + 1); }

std::wstring ToolFolder() {
    const std::wstring tool = WindowsPathOfBuiltFile(QUARN_EXACT_TOOL);
    return tool.substr(0, tool.find_last_of(L'\\'));
}

struct Expected {
    std::wstring archive;
    uint32_t position = 0;
    std::string answer;
    std::wstring content;  // content file, "-" for none
    std::wstring name;
};

std::vector<Expected> ReadExpected() {
    std::vector<Expected> all;
    for (const std::string& line : test::Split(ReadFileBytes(ExactFolder() + L"\\expected.tsv"), '\n')) {
        const std::vector<std::string> fields = test::Split(line, '\t');
        if (fields.size() != 5) continue;
        all.push_back({FromUtf8(fields[0]), static_cast<uint32_t>(std::stoul(fields[1])), fields[2],
                       FromUtf8(fields[3]), FromUtf8(fields[4])});
    }
    return all;
}

// What the answer must be in this code page.
std::string AnswerHere(const Expected& entry) {
    if (entry.answer == "deliver-printable") return AsPrinted(entry.name) == entry.name ? "deliver" : "refuse";
    return entry.answer;
}

class ExactEntries : public ::testing::Test {
protected:
    void SetUp() override {
        expected_ = ReadExpected();
        ASSERT_FALSE(expected_.empty()) << "no expected.tsv in " << Utf8(ExactFolder()) << "; the build makes it";
        plugin_.WriteSettings({ToolFolder(), std::nullopt, std::nullopt});
        ASSERT_TRUE(plugin_.loaded()) << plugin_.error();
    }

    std::vector<fileInfoW> List(const std::wstring& archive) {
        HostBlock block;
        EXPECT_EQ(kSuccess, plugin_->GetArchiveInfoW(Path(archive).c_str(), 0, kFileInput, block.out()));
        return ListingRecords<fileInfoW>(block);
    }

    int ToMemory(const std::wstring& archive, uint32_t position, std::string& bytes) {
        HostBlock block;
        const int result = plugin_->GetFileW(Path(archive).c_str(), static_cast<LONG_PTR>(position),
                                             reinterpret_cast<LPWSTR>(block.out()), kFileInput | kToMemory,
                                             nullptr, 0);
        bytes.assign(static_cast<const char*>(block.get()), block.bytes());
        return result;
    }

    int ToFolder(const std::wstring& archive, uint32_t position, const std::wstring& folder) {
        return plugin_->GetFileW(Path(archive).c_str(), static_cast<LONG_PTR>(position),
                                 const_cast<LPWSTR>(folder.c_str()), kFileInput, nullptr, 0);
    }

    static std::wstring Path(const std::wstring& archive) { return ExactFolder() + L"\\" + archive; }

    // Files the extractions left in the temporary folder: anything but the
    // work folder's capture files, whose removal the listing tests check.
    static std::vector<std::wstring> LeftInTemporaryFolder() {
        wchar_t temp[MAX_PATH];
        const DWORD length = ::GetTempPathW(MAX_PATH, temp);
        if (length == 0 || length >= MAX_PATH) return {};
        std::vector<std::wstring> left;
        for (const std::wstring& file : FilesBelow(std::wstring(temp, length - 1))) {
            if (file != L"quarn\\quarn.txt" && file != L"quarn\\quarnv.txt" && file != L"quarn\\quarne.txt") {
                left.push_back(file);
            }
        }
        return left;
    }

    std::vector<Expected> expected_;
    PluginUnderTest plugin_;
};

TEST_F(ExactEntries, EveryEntryComesOutAsItselfOrNotAtAll) {
    std::map<std::wstring, std::vector<const Expected*>> byArchive;
    for (const Expected& entry : expected_) byArchive[entry.archive].push_back(&entry);
    int folderIndex = 0;
    for (const auto& [archive, entries] : byArchive) {
        SCOPED_TRACE(Utf8(archive));
        const std::vector<fileInfoW> records = List(archive);
        ASSERT_EQ(entries.size(), records.size()) << "links, folders and nothing else are left out";
        int delivered = 0;
        for (const Expected* entry : entries) {
            SCOPED_TRACE(Utf8(entry->name));
            const std::string answer = AnswerHere(*entry);
            const std::string own = entry->content == L"-" ? std::string()
                                                          : ReadFileBytes(ExactFolder() + L"\\content\\" + entry->content);
            std::string bytes;
            const int memory = ToMemory(archive, entry->position, bytes);
            const std::wstring folder = plugin_.OutputFolder() + L"\\" + std::to_wstring(folderIndex++);
            ::CreateDirectoryW(folder.c_str(), nullptr);
            const int file = ToFolder(archive, entry->position, folder);
            const std::vector<std::wstring> written = FilesBelow(folder);
            // A name printed with "?" cannot be a file's name in the host's
            // folder: file output refuses it before anything runs.
            const bool fileName = AsPrinted(BareName(entry->name)).find(L'?') == std::wstring::npos;
            if (answer == "deliver" || (answer == "own-or-refuse" && memory == kSuccess)) {
                EXPECT_EQ(kSuccess, memory);
                EXPECT_TRUE(bytes == own) << "other bytes than the entry's (" << bytes.size() << ")";
                delivered += memory == kSuccess && bytes == own;
                if (!fileName) {
                    EXPECT_EQ(kWriteError, file);
                    EXPECT_EQ(std::vector<std::wstring>{}, written);
                    continue;
                }
                EXPECT_EQ(kSuccess, file);
                ASSERT_EQ(1u, written.size());
                EXPECT_TRUE(ReadFileBytes(folder + L"\\" + written[0]) == own) << "file output";
            } else {
                EXPECT_EQ(kReadError, memory);
                EXPECT_TRUE(bytes.empty());
                EXPECT_EQ(fileName ? kReadError : kWriteError, file);
                EXPECT_EQ(std::vector<std::wstring>{}, written);
            }
        }
        std::printf("%s: %d of %zu entries delivered in code page %u\n", Utf8(archive).c_str(), delivered,
                    entries.size(), ::GetACP());
    }
    EXPECT_EQ(std::vector<std::wstring>{}, LeftInTemporaryFolder());
}

// "-P" given as an option would let the members leading out of the folder
// out; after "--" it is a member.
TEST_F(ExactEntries, MembersNamedLikeOptionsWriteNothingOutsideTheWorkFolder) {
    wchar_t temp[MAX_PATH];
    const DWORD length = ::GetTempPathW(MAX_PATH, temp);
    ASSERT_TRUE(length > 0 && length < MAX_PATH);
    const std::wstring escaped = std::wstring(temp, length) + L"escaped.txt";
    const std::wstring escaped2 = PluginUnderTest::WorkFolder() + L"\\escaped2.txt";
    const std::vector<fileInfoW> records = List(L"options.tar");
    for (uint32_t position = 0; position < records.size(); ++position) {
        std::string bytes;
        ToMemory(L"options.tar", position, bytes);
    }
    EXPECT_FALSE(test::Exists(escaped));
    EXPECT_FALSE(test::Exists(escaped2));
    EXPECT_FALSE(test::Exists(ExactFolder() + L"\\..\\escaped.txt"));
    EXPECT_EQ(std::vector<std::wstring>{}, LeftInTemporaryFolder());
}

// The tool run as the plug-in runs it for an extraction: true when it ended
// with exit code 0.
bool ToolExtracts(const std::wstring& archive, const std::wstring& folder, const std::wstring& pattern) {
    const std::wstring tool = WindowsPathOfBuiltFile(QUARN_EXACT_TOOL);
    std::wstring command = L"\"" + tool + L"\" xf \"" + archive + L"\" -C\"" + folder + L"\" -- \"" + pattern + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(tool.c_str(), command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                          &startup, &process)) {
        return false;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 1;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return exitCode == 0;
}

std::wstring Hex(const std::wstring& name) {
    std::string hex;
    char two[3];
    for (unsigned char byte : Utf8(name)) {
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return FromUtf8(hex);
}

// The matching rule's table, against the tool itself: for each case whose
// name the tool can be shown, an archive holding that one member, and the
// tool's own extraction with the case's pattern.
TEST(PatternCasesWithTheRealTool, TheToolMatchesExactlyWhereTheRuleSays) {
    test::TempFolder root;
    int checked = 0;
    for (const test::PatternCase& c : test::kPatternCases) {
        if (c.realName == nullptr) continue;
        SCOPED_TRACE(Utf8(c.pattern) + " / " + Utf8(c.realName));
        const std::wstring folder = root / std::to_wstring(checked++);
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
        const std::wstring archive = ExactFolder() + L"\\pattern-" + Hex(c.realName) + L".tar";
        ASSERT_TRUE(test::Exists(archive));
        const bool extracted = ToolExtracts(archive, folder, c.pattern);
        EXPECT_EQ(c.match, extracted && !FilesBelow(folder).empty());
    }
    EXPECT_GT(checked, 20);
}

}  // namespace
}  // namespace quarn::e2e
