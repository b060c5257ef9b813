// The built plug-in as a viewer loads it: a copy in a folder of its own with
// its settings file beside it, reached through its exports only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace quarn::bench {

class PluginHost {
public:
    // Copies `plugin` into `folder` (created) with a settings file naming
    // `toolFolder`, and loads the copy. `ready()` tells whether that worked.
    PluginHost(const std::wstring& plugin, const std::wstring& folder, const std::wstring& toolFolder);
    // Loads a copy another process set up.
    explicit PluginHost(const std::wstring& copy);
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    bool ready() const { return isSupportedW_ && getArchiveInfo_ && getArchiveInfoW_ && getFileW_; }
    const std::wstring& copy() const { return copy_; }

    bool IsSupported(const std::wstring& archive) const;
    // The listing's number of records; -1 on failure. The block is freed.
    int64_t List(const std::wstring& archive) const;
    int64_t ListNarrow(const std::wstring& archive) const;
    // The entry at `position` into memory; `bytes`, when given, receives it.
    bool Retrieve(const std::wstring& archive, uint32_t position, std::string* bytes = nullptr) const;
    // The same, answering GetFileW's code.
    int RetrieveCode(const std::wstring& archive, uint32_t position) const;
    // GetArchiveInfoW itself: the listing block stays with the caller.
    int GetArchiveInfoW(const std::wstring& archive, HLOCAL* listing) const {
        return getArchiveInfoW_(archive.c_str(), 0, 0, listing);
    }

private:
    using IsSupportedWProc = int(WINAPI*)(LPCWSTR, DWORD_PTR);
    using GetArchiveInfoProc = int(WINAPI*)(LPCSTR, LONG_PTR, unsigned int, HLOCAL*);
    using GetArchiveInfoWProc = int(WINAPI*)(LPCWSTR, LONG_PTR, unsigned int, HLOCAL*);
    using GetFileWProc = int(WINAPI*)(LPCWSTR, LONG_PTR, LPWSTR, unsigned int, FARPROC, LONG_PTR);

    void Load();

    std::wstring copy_;
    HMODULE module_ = nullptr;
    IsSupportedWProc isSupportedW_ = nullptr;
    GetArchiveInfoProc getArchiveInfo_ = nullptr;
    GetArchiveInfoWProc getArchiveInfoW_ = nullptr;
    GetFileWProc getFileW_ = nullptr;
};

}  // namespace quarn::bench
