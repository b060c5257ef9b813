#include "bridge/private_folder.h"

#include <windows.h>

#include "bridge/work_directory.h"
#include "plugin/unique_handles.h"

namespace quarn {
namespace {

bool IsDotEntry(const wchar_t* name) { return ::lstrcmpW(name, L".") == 0 || ::lstrcmpW(name, L"..") == 0; }

bool IsPlainFolder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

void RemoveBelow(const wchar_t* folder) {
    wchar_t pattern[kPathUnits];
    if (!JoinPath(folder, L"*", pattern)) return;
    WIN32_FIND_DATAW item;
    UniqueFind find(::FindFirstFileW(pattern, &item));
    if (!find) return;
    do {
        wchar_t path[kPathUnits];
        if (IsDotEntry(item.cFileName) || !JoinPath(folder, item.cFileName, path)) continue;
        RemoveWholeTree(path);
    } while (::FindNextFileW(find.get(), &item));
}

}  // namespace

bool RemoveWholeTree(const wchar_t* path) {
    const DWORD attributes = ::GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (attributes & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    if (IsPlainFolder(attributes)) RemoveBelow(path);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        ::RemoveDirectoryW(path);  // a link to a folder goes, what it points to stays
    } else {
        DeleteWorkFile(path);
    }
    return ::GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES;
}

PrivateFolder::PrivateFolder(const wchar_t* workDirectory) {
    made_ = JoinPath(workDirectory, kPrivateFolderName, path_) && RemoveWholeTree(path_) &&
            ::CreateDirectoryW(path_, nullptr);
}

PrivateFolder::~PrivateFolder() {
    if (made_) RemoveWholeTree(path_);
}

bool RegularFilesBelow(const wchar_t* folder, std::vector<FoundFile>& files) {
    wchar_t pattern[kPathUnits];
    if (!JoinPath(folder, L"*", pattern)) return false;
    WIN32_FIND_DATAW item;
    UniqueFind find(::FindFirstFileW(pattern, &item));
    if (!find) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    bool complete = true;
    do {
        if (IsDotEntry(item.cFileName)) continue;
        wchar_t path[kPathUnits];
        if (!JoinPath(folder, item.cFileName, path)) {
            complete = false;
            continue;
        }
        const DWORD attributes = item.dwFileAttributes;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            complete = RegularFilesBelow(path, files) && complete;
        } else {
            FoundFile found;
            found.path = path;
            found.size = (static_cast<uint64_t>(item.nFileSizeHigh) << 32) | item.nFileSizeLow;
            files.push_back(std::move(found));
        }
    } while (::FindNextFileW(find.get(), &item));
    return complete;
}

}  // namespace quarn
