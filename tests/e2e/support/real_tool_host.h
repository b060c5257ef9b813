// A host of the built plug-in with the real archive tool (the built tar.exe,
// libarchive's bsdtar for Windows as Windows ships it): the calls the
// real-tool tests make, as a viewer makes them.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/support/host_block.h"
#include "tests/e2e/support/host_codes.h"
#include "tests/e2e/support/plugin_under_test.h"
#include "tests/e2e/support/real_archives.h"
#include "tests/support/folder_contents.h"
#include "tests/support/temp_folder.h"

namespace quarn::e2e {

constexpr uint32_t kOneMiB = 1u << 20;
constexpr uint32_t kDefaultLimit = 64u << 20;
constexpr int kNotFound = kNotImplemented;

class RealTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(RealArchiveMembers().empty())
            << "no manifest in " << test::Utf8(RealArchiveFolder()) << "; the build makes it";
        plugin_.WriteSettings({WindowsTarFolder(), std::nullopt, std::nullopt});
        ASSERT_TRUE(plugin_.loaded()) << plugin_.error();
    }

    void UseSizeLimit(uint32_t megabytes) {
        plugin_.WriteSettings({WindowsTarFolder(), std::to_wstring(megabytes), std::nullopt});
    }

    int ListWide(const std::wstring& archive, std::vector<fileInfoW>& records) {
        HostBlock block;
        const int result = plugin_->GetArchiveInfoW(archive.c_str(), 0, kFileInput, block.out());
        records = ListingRecords<fileInfoW>(block);
        return result;
    }

    int ListNarrow(const std::wstring& archive, std::vector<fileInfo>& records) {
        HostBlock block;
        const int result = plugin_->GetArchiveInfo(AnsiFromWide(archive).c_str(), 0, kFileInput, block.out());
        records = ListingRecords<fileInfo>(block);
        return result;
    }

    int ExtractWide(const std::wstring& archive, uint32_t position, std::string& bytes) {
        HostBlock block;
        const int result = plugin_->GetFileW(archive.c_str(), static_cast<LONG_PTR>(position),
                                             reinterpret_cast<LPWSTR>(block.out()), kFileInput | kToMemory,
                                             nullptr, 0);
        bytes.assign(static_cast<const char*>(block.get()), block.bytes());
        return result;
    }

    int ExtractNarrow(const std::wstring& archive, uint32_t position, std::string& bytes) {
        HostBlock block;
        const int result = plugin_->GetFile(AnsiFromWide(archive).c_str(), static_cast<LONG_PTR>(position),
                                            reinterpret_cast<LPSTR>(block.out()), kFileInput | kToMemory,
                                            nullptr, 0);
        bytes.assign(static_cast<const char*>(block.get()), block.bytes());
        return result;
    }

    int ExtractIntoFolder(const std::wstring& archive, uint32_t position, const std::wstring& folder) {
        return plugin_->GetFileW(archive.c_str(), static_cast<LONG_PTR>(position), const_cast<LPWSTR>(folder.c_str()),
                                 kFileInput, nullptr, 0);
    }

    // A fresh folder for file output, so no earlier file stands in the way.
    std::wstring FreshOutputFolder(const std::wstring& name) {
        const std::wstring folder = plugin_.OutputFolder() + L"\\" + name;
        ::CreateDirectoryW(folder.c_str(), nullptr);
        return folder;
    }

    // Files the plug-in and the tool left in the temporary folder, the work
    // folder's tree included. The folders the tool makes for an entry's path
    // stay in the work folder until the plug-in is unloaded; files must not.
    static std::vector<std::wstring> FilesLeftInTemporaryFolder() {
        wchar_t temp[MAX_PATH];
        const DWORD length = ::GetTempPathW(MAX_PATH, temp);
        if (length == 0 || length >= MAX_PATH) return {};
        return test::FilesBelow(std::wstring(temp, length - 1));
    }

    PluginUnderTest plugin_;
};

}  // namespace quarn::e2e
