#include "bridge/private_folder.h"

#include <windows.h>

#include <atomic>

#include "bridge/work_directory.h"
#include "plugin/unique_handles.h"

namespace quarn {
namespace {

bool IsDotEntry(const wchar_t* name) { return ::lstrcmpW(name, L".") == 0 || ::lstrcmpW(name, L"..") == 0; }

bool IsPlainFolder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The tool may write members whose paths are longer than 259 units; their
// long form ("\\?\C:\...", "\\?\UNC\server\...") reaches them all the same.
std::wstring LongForm(const wchar_t* path) {
    std::wstring text(path);
    if (text.rfind(L"\\\\?\\", 0) == 0) return text;
    if (text.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + text.substr(2);
    if (text.size() >= 3 && text[1] == L':' && text[2] == L'\\') return L"\\\\?\\" + text;
    return text;
}

void RemoveLongTree(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if (IsPlainFolder(attributes)) {
        WIN32_FIND_DATAW item;
        UniqueFind find(::FindFirstFileW((path + L"\\*").c_str(), &item));
        if (find) {
            do {
                if (!IsDotEntry(item.cFileName)) RemoveLongTree(path + L"\\" + item.cFileName);
            } while (::FindNextFileW(find.get(), &item));
        }
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        ::RemoveDirectoryW(path.c_str());  // a link to a folder goes, what it points to stays
    } else {
        ::DeleteFileW(path.c_str());
    }
}

bool FindRegularFiles(const std::wstring& folder, std::vector<FoundFile>& files) {
    WIN32_FIND_DATAW item;
    UniqueFind find(::FindFirstFileW((folder + L"\\*").c_str(), &item));
    if (!find) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    bool complete = true;
    do {
        if (IsDotEntry(item.cFileName)) continue;
        const std::wstring path = folder + L"\\" + item.cFileName;
        const DWORD attributes = item.dwFileAttributes;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            complete = FindRegularFiles(path, files) && complete;
        } else {
            FoundFile found;
            found.path = path;
            found.size = (static_cast<uint64_t>(item.nFileSizeHigh) << 32) | item.nFileSizeLow;
            files.push_back(std::move(found));
        }
    } while (::FindNextFileW(find.get(), &item));
    return complete;
}

}  // namespace

bool RemoveWholeTree(const wchar_t* path) {
    const std::wstring longPath = LongForm(path);
    RemoveLongTree(longPath);
    return ::GetFileAttributesW(longPath.c_str()) == INVALID_FILE_ATTRIBUTES;
}

namespace {

// Settled extractions since the folder was last made afresh. Every so many,
// the next one that could keep it starts afresh all the same, so that the
// folders kept from the archives of a long session do not pile up.
constexpr unsigned kSettledRunsBeforeAfresh = 64;
std::atomic<unsigned> settledRuns{0};

bool MakeAfresh(const wchar_t* path) {
    settledRuns = 0;
    return RemoveWholeTree(path) && ::CreateDirectoryW(path, nullptr);
}

// Whether a run can write `entryFile` below `folder` as it stands: each
// folder on the way a plain folder or not there yet, and nothing where the
// file goes.
bool IsWayClear(const std::wstring& folder, const std::wstring& entryFile) {
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !IsPlainFolder(attributes) || (attributes & FILE_ATTRIBUTE_READONLY)) {
        return false;
    }
    for (size_t end = entryFile.find(L'\\'); end != std::wstring::npos; end = entryFile.find(L'\\', end + 1)) {
        const DWORD onTheWay = ::GetFileAttributesW((folder + L"\\" + entryFile.substr(0, end)).c_str());
        if (onTheWay == INVALID_FILE_ATTRIBUTES) return true;  // the tool makes the rest
        if (!IsPlainFolder(onTheWay)) return false;
    }
    return ::GetFileAttributesW((folder + L"\\" + entryFile).c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace

PrivateFolder::PrivateFolder(const wchar_t* workDirectory) {
    made_ = JoinPath(workDirectory, kPrivateFolderName, path_) && MakeAfresh(path_);
}

PrivateFolder::PrivateFolder(const wchar_t* workDirectory, const std::wstring& entryFile) {
    if (!JoinPath(workDirectory, kPrivateFolderName, path_)) return;
    if (settledRuns < kSettledRunsBeforeAfresh && IsWayClear(path_, entryFile)) {
        made_ = true;
        return;
    }
    made_ = MakeAfresh(path_);
}

PrivateFolder::~PrivateFolder() {
    if (made_ && !settled_) RemoveWholeTree(path_);
}

void PrivateFolder::Settle(const wchar_t* file) {
    settled_ = made_ && DeleteWorkFile(file);
    if (settled_) ++settledRuns;
}

bool RegularFilesBelow(const wchar_t* folder, std::vector<FoundFile>& files) {
    return FindRegularFiles(LongForm(folder), files);
}

}  // namespace quarn
