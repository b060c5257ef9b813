/*
 * Wraps folder creation and size lookup in Win32 and shell calls, returning false with the Windows
 * error code on failure.
 */
#include "tools/spihost/files.h"

#include <shlobj.h>

#include <vector>

#include "plugin/unique_handles.h"

namespace quarn::spihost {

bool CreateFolders(const std::wstring& folder, DWORD& error) {
    // SHCreateDirectoryExW wants a full path.
    const DWORD units = ::GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr);
    if (units == 0) {
        error = ::GetLastError();
        return false;
    }
    // Sized from the first call, which with no buffer gives the length including the terminating
    // null.
    std::vector<wchar_t> full(units);
    if (::GetFullPathNameW(folder.c_str(), units, full.data(), nullptr) == 0) {
        error = ::GetLastError();
        return false;
    }
    const int result = ::SHCreateDirectoryExW(nullptr, full.data(), nullptr);
    if (result == ERROR_SUCCESS) return true;
    const DWORD attributes = ::GetFileAttributesW(full.data());
    // SHCreateDirectoryExW fails when the folder already exists, so an existing directory at that
    // path is accepted; a file there still fails.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
    error = static_cast<DWORD>(result);
    return false;
}

bool GetSizeOfFile(const std::wstring& path, uint64_t& size, DWORD& error) {
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) {
        error = ::GetLastError();
        return false;
    }
    // The high and low halves combine into the 64-bit size: high 1 and low 0 give 4 GiB.
    size = (static_cast<uint64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
    return true;
}

}  // namespace quarn::spihost
