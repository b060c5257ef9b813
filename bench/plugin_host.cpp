/*
 * Loads a copy of the plug-in DLL and calls its four exports, as a viewer would. The first
 * constructor copies the plug-in into a folder of its own and writes a settings file naming the
 * tool folder beside it. The second loads a copy set up by another process. Both end in Load,
 * which resolves the exports. Each wrapper frees the local memory block the plug-in returns and
 * counts listing records from the block's size. The wrappers call the resolved pointers directly,
 * so callers check ready() first.
 */
#include "bench/plugin_host.h"

#include "plugin/records.h"
#include "tests/support/temp_folder.h"

namespace quarn::bench {
namespace {

template <typename Proc>
Proc ExportNamed(HMODULE module, const char* name) {
    // The cast passes through void* to turn the FARPROC into the typed pointer; a missing export
    // gives null, which ready() reports.
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// Takes what follows the last '\\' or '/'. A path with neither stays whole, because npos + 1 wraps
// to 0.
std::wstring FileNameOf(const std::wstring& path) { return path.substr(path.find_last_of(L"\\/") + 1); }

// Replaces everything from the last '.' on: C:\p\plugin.dll with ".ini" gives C:\p\plugin.ini.
std::wstring WithExtension(const std::wstring& path, const std::wstring& extension) {
    return path.substr(0, path.find_last_of(L'.')) + extension;
}

}  // namespace

PluginHost::PluginHost(const std::wstring& plugin, const std::wstring& folder, const std::wstring& toolFolder)
    : copy_(folder + L"\\" + FileNameOf(plugin)) {
    ::CreateDirectoryW(folder.c_str(), nullptr);
    // A failed copy leaves every export pointer null, so ready() is false.
    if (!::CopyFileW(plugin.c_str(), copy_.c_str(), FALSE)) return;
    // The settings file has the copy's name with .ini and holds a [UserSetting] section whose dir=
    // is the tool folder in UTF-8.
    test::WriteFileBytes(WithExtension(copy_, L".ini"), "[UserSetting]\r\ndir=" + test::Utf8(toolFolder) + "\r\n");
    Load();
}

PluginHost::PluginHost(const std::wstring& copy) : copy_(copy) { Load(); }

PluginHost::~PluginHost() {
    if (module_ != nullptr) ::FreeLibrary(module_);
}

void PluginHost::Load() {
    module_ = ::LoadLibraryW(copy_.c_str());
    if (module_ == nullptr) return;
    isSupportedW_ = ExportNamed<IsSupportedWProc>(module_, "IsSupportedW");
    getArchiveInfo_ = ExportNamed<GetArchiveInfoProc>(module_, "GetArchiveInfo");
    getArchiveInfoW_ = ExportNamed<GetArchiveInfoWProc>(module_, "GetArchiveInfoW");
    getFileW_ = ExportNamed<GetFileWProc>(module_, "GetFileW");
}

bool PluginHost::IsSupported(const std::wstring& archive) const {
    static char header[2048];  // an address, as viewers pass their header buffer
    // Counts as supported only for a return of exactly 1.
    return isSupportedW_(archive.c_str(), reinterpret_cast<DWORD_PTR>(header)) == 1;
}

int64_t PluginHost::List(const std::wstring& archive) const {
    HLOCAL listing = nullptr;
    if (getArchiveInfoW_(archive.c_str(), 0, 0, &listing) != 0) return -1;
    // The block holds one record more than the entries, so the count is size / record size − 1: a
    // block of 101 records gives 100.
    const int64_t records = static_cast<int64_t>(::LocalSize(listing) / sizeof(fileInfoW)) - 1;
    ::LocalFree(listing);
    return records;
}

int64_t PluginHost::ListNarrow(const std::wstring& archive) const {
    // The benchmark's paths are ASCII: the narrow form is the same text.
    std::string narrow(archive.begin(), archive.end());
    HLOCAL listing = nullptr;
    if (getArchiveInfo_(narrow.c_str(), 0, 0, &listing) != 0) return -1;
    // Counted with the narrow record's size, which differs from the wide one.
    const int64_t records = static_cast<int64_t>(::LocalSize(listing) / sizeof(fileInfo)) - 1;
    ::LocalFree(listing);
    return records;
}

int PluginHost::RetrieveCode(const std::wstring& archive, uint32_t position) const {
    HLOCAL block = nullptr;
    // The plug-in writes the handle of its local memory block through the pointer passed where a
    // name buffer would go; the block is freed only on code 0.
    const int code = getFileW_(archive.c_str(), position, reinterpret_cast<LPWSTR>(&block), 0x100, nullptr, 0);
    if (code == 0) ::LocalFree(block);
    return code;
}

bool PluginHost::Retrieve(const std::wstring& archive, uint32_t position, std::string* bytes) const {
    HLOCAL block = nullptr;
    if (getFileW_(archive.c_str(), position, reinterpret_cast<LPWSTR>(&block), 0x100, nullptr, 0) != 0) return false;
    // The entry's length is taken from the block's LocalSize.
    if (bytes != nullptr) bytes->assign(static_cast<const char*>(block), ::LocalSize(block));
    ::LocalFree(block);
    return true;
}

}  // namespace quarn::bench
