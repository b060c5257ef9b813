/*
 * Forms the work folder's path under the temporary folder, creates the folder when it is missing,
 * and joins the capture names onto it; PrepareWorkPaths does these in order and stops at the first
 * path that does not fit.
 */
#include "bridge/work_directory.h"

#include <windows.h>
#include <shlwapi.h>

#include "plugin/system_calls.h"

namespace quarn {

bool JoinPath(const wchar_t* folder, const wchar_t* name, wchar_t (&path)[kPathUnits]) {
    // The path is set empty on failure, whatever the buffer held before.
    if (::PathCombineW(path, folder, name) == nullptr) {
        path[0] = L'\0';
        return false;
    }
    return true;
}

bool WorkDirectory(wchar_t (&path)[kPathUnits]) {
    wchar_t temp[kPathUnits];
    DWORD length = ::GetTempPathW(kPathUnits, temp);
    // When the buffer is too small, GetTempPathW returns the size it needs, so a length of
    // kPathUnits or more means the path did not fit.
    if (length == 0 || length >= kPathUnits) {
        path[0] = L'\0';
        return false;
    }
    return JoinPath(temp, L"quarn", path);
}

bool EnsureWorkDirectory(wchar_t (&path)[kPathUnits]) {
    if (!WorkDirectory(path)) return false;
    if (!::PathIsDirectoryW(path)) ::CreateDirectoryW(path, nullptr);
    return true;
}

bool DeleteWorkFile(const wchar_t* path) {
    DWORD attributes = ::GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        ::SetFileAttributesW(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    return System().deleteFile(path) != 0;
}

bool PrepareWorkPaths(WorkPaths& paths) {
    return EnsureWorkDirectory(paths.workDirectory) &&
           JoinPath(paths.workDirectory, kNameCaptureFile, paths.nameCapture) &&
           JoinPath(paths.workDirectory, kVerboseCaptureFile, paths.verboseCapture) &&
           JoinPath(paths.workDirectory, kErrorCaptureFile, paths.errorCapture);
}

}  // namespace quarn
