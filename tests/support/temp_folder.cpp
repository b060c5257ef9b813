/*
 * Makes a uniquely named folder under the temporary folder for each TempFolder and removes the
 * whole tree when it is destroyed. The free helpers write, read, test for and delete fixture
 * files, and convert text between UTF-16 and UTF-8.
 */
#include "tests/support/temp_folder.h"

#include <windows.h>

#include <atomic>

#include "plugin/code_pages.h"
#include "plugin/unique_handles.h"
#include "tools/common/whole_file.h"

namespace quarn::test {
namespace {

std::atomic<unsigned> g_counter{0};

void CreateParents(const std::wstring& path) {
    // The search starts at index 3, past a drive root such as "C:\". For "C:\a\b\f.txt" it creates
    // "C:\a", then "C:\a\b", ignoring failures for folders that exist.
    for (size_t slash = path.find(L'\\', 3); slash != std::wstring::npos; slash = path.find(L'\\', slash + 1)) {
        ::CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
    }
}

}  // namespace

TempFolder::TempFolder() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    for (;;) {
        path_ = std::wstring(temp) + L"quarn-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(++g_counter);
        // A name already taken moves on to the next counter value.
        if (::CreateDirectoryW(path_.c_str(), nullptr)) break;
    }
}

TempFolder::~TempFolder() { RemoveTreeForTest(path_); }

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    CreateParents(path);
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    WriteWholeFile(path, bytes);
}

std::string ReadFileBytes(const std::wstring& path) {
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return {};
    std::string bytes(::GetFileSize(file.get(), nullptr), '\0');
    DWORD read = 0;
    if (!bytes.empty()) ::ReadFile(file.get(), &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr);
    // Keeps only the bytes actually read, so a failed read gives an empty string.
    bytes.resize(read);
    return bytes;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void RemoveTreeForTest(const std::wstring& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::DeleteFileW(path.c_str());
        return;
    }
    WIN32_FIND_DATAW item;
    UniqueFind find(::FindFirstFileW((path + L"\\*").c_str(), &item));
    if (find) {
        do {
            std::wstring name = item.cFileName;
            if (name != L"." && name != L"..") RemoveTreeForTest(path + L"\\" + name);
        } while (::FindNextFileW(find.get(), &item));
    }
    // Closes the search before removing the folder, so the search no longer holds the folder open.
    find.reset();
    ::RemoveDirectoryW(path.c_str());
}

std::string Utf8(const std::wstring& text) { return CodePageFromWide(text, CP_UTF8); }

std::wstring FromUtf8(const std::string& text) { return WideFromCodePage(text, CP_UTF8); }

}  // namespace quarn::test
