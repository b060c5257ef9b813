#include "bridge/settings.h"

#include <shlwapi.h>

namespace quarn {

HINSTANCE moduleHandle = nullptr;

namespace {

constexpr wchar_t kSection[] = L"UserSetting";
constexpr wchar_t kDefaultToolFolder[] = L"C:\\Windows\\System32";
constexpr wchar_t kToolFileName[] = L"tar.exe";
constexpr wchar_t kDefaultFilter[] = L"*.7z;*.rar";
constexpr wchar_t kDefaultSizeLimitMiB[] = L"64";
constexpr int32_t kLargestSizeLimitMiB = 2047;  // 2047 << 20 still fits in 31 bits

// What the reader gives for a "dir" the file does not set: a control
// character, which no folder's name holds.
constexpr wchar_t kUnset[] = L"\x01";

// A value read through a buffer larger than any path, so that an over-long
// one is seen as over-long instead of arriving cut.
constexpr DWORD kValueUnits = 4 * kPathUnits;

DWORD ReadValue(const wchar_t* settingsFile, const wchar_t* key, const wchar_t* fallback,
                wchar_t (&value)[kValueUnits]) {
    if (settingsFile == nullptr || settingsFile[0] == L'\0') {
        return static_cast<DWORD>(CopyWideBounded(fallback, ::lstrlenW(fallback), value, kValueUnits));
    }
    return ::GetPrivateProfileStringW(kSection, key, fallback, value, kValueUnits, settingsFile);
}

// The leading integer of `text` as the profile reader takes it (blanks, an
// optional sign, digits), saturated instead of wrapping; no digit gives 0.
int64_t LeadingInteger(const wchar_t* text) {
    while (*text == L' ' || *text == L'\t') ++text;
    bool negative = *text == L'-';
    if (*text == L'-' || *text == L'+') ++text;
    int64_t value = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        if (value < INT32_MAX) value = value * 10 + (*text - L'0');
    }
    return negative ? -value : value;
}

bool IsBlank(const wchar_t* text) {
    while (*text == L' ' || *text == L'\t') ++text;
    return *text == L'\0';
}

// False when `text` does not fit: a cut folder would be another folder.
bool CopyWhole(const wchar_t* text, wchar_t (&out)[kPathUnits]) {
    const size_t units = static_cast<size_t>(::lstrlenW(text));
    return CopyWideBounded(text, units, out, kPathUnits) == units;
}

bool IsSeparator(wchar_t unit) { return unit == L'\\' || unit == L'/'; }

bool IsDriveLetter(wchar_t unit) { return (unit >= L'A' && unit <= L'Z') || (unit >= L'a' && unit <= L'z'); }

bool IsFile(const wchar_t* path) {
    const DWORD attributes = ::GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The folder of the library's own module; false when it cannot be had whole.
bool ModuleFolder(wchar_t (&folder)[kPathUnits]) {
    const DWORD length = ::GetModuleFileNameW(moduleHandle, folder, kPathUnits);
    if (length == 0 || length >= kPathUnits || !::PathRemoveFileSpecW(folder)) {
        folder[0] = L'\0';
        return false;
    }
    return true;
}

}  // namespace

bool IsFullyQualifiedPath(const wchar_t* path) {
    return (IsDriveLetter(path[0]) && path[1] == L':' && IsSeparator(path[2])) ||
           (IsSeparator(path[0]) && IsSeparator(path[1]));
}

bool ToolFolderFromSetting(const wchar_t* value, const wchar_t* pluginFolder, wchar_t (&folder)[kPathUnits]) {
    folder[0] = L'\0';
    if (IsBlank(value)) value = kDefaultToolFolder;
    if (IsFullyQualifiedPath(value)) return CopyWhole(value, folder);
    // "C:tools" means the current folder of drive C, whichever that is.
    if (IsDriveLetter(value[0]) && value[1] == L':') return false;
    if (pluginFolder == nullptr || !IsFullyQualifiedPath(pluginFolder)) return false;
    // A value starting with "\" stands for the root of the plug-in's drive.
    if (::PathCombineW(folder, pluginFolder, value) == nullptr) {
        folder[0] = L'\0';
        return false;
    }
    return true;
}

bool SettingsFilePath(wchar_t (&path)[kPathUnits]) {
    DWORD length = ::GetModuleFileNameW(moduleHandle, path, kPathUnits);
    if (length == 0 || length >= kPathUnits || !::PathRenameExtensionW(path, L".ini")) {
        path[0] = L'\0';
        return false;
    }
    return true;
}

void DefaultToolPath(const wchar_t* systemFolder, const wchar_t* moduleFolder, wchar_t (&toolPath)[kPathUnits]) {
    wchar_t beside[kPathUnits];
    if (::PathCombineW(toolPath, systemFolder, kToolFileName) != nullptr && IsFile(toolPath)) return;
    if (moduleFolder != nullptr && moduleFolder[0] != L'\0' &&
        ::PathCombineW(beside, moduleFolder, kToolFileName) != nullptr && IsFile(beside)) {
        ::lstrcpynW(toolPath, beside, kPathUnits);
        return;
    }
    if (::PathCombineW(toolPath, systemFolder, kToolFileName) == nullptr) toolPath[0] = L'\0';
}

bool ReadToolPath(const wchar_t* settingsFile, const wchar_t* moduleFolder, wchar_t (&toolPath)[kPathUnits]) {
    toolPath[0] = L'\0';
    wchar_t value[kValueUnits];
    DWORD length = ReadValue(settingsFile, L"dir", kUnset, value);
    // An empty or blank value counts as none.
    if (::lstrcmpW(value, kUnset) == 0 || IsBlank(value)) {
        DefaultToolPath(kDefaultToolFolder, moduleFolder, toolPath);
        return toolPath[0] != L'\0';
    }
    if (length >= kPathUnits) return false;
    wchar_t folder[kPathUnits];
    wchar_t joined[kPathUnits];
    if (!ToolFolderFromSetting(value, moduleFolder, folder) || ::PathCombineW(joined, folder, kToolFileName) == nullptr) {
        return false;
    }
    // ".." and "." resolved, so that the path handed on is the file's own.
    length = ::GetFullPathNameW(joined, kPathUnits, toolPath, nullptr);
    if (length == 0 || length >= kPathUnits) {
        toolPath[0] = L'\0';
        return false;
    }
    return true;
}

bool ReadToolPath(const wchar_t* settingsFile, wchar_t (&toolPath)[kPathUnits]) {
    wchar_t moduleFolder[kPathUnits];
    ModuleFolder(moduleFolder);
    return ReadToolPath(settingsFile, moduleFolder, toolPath);
}

bool ReadToolPath(wchar_t (&toolPath)[kPathUnits]) {
    wchar_t settingsFile[kPathUnits];
    SettingsFilePath(settingsFile);
    return ReadToolPath(settingsFile, toolPath);
}

int32_t ReadSizeLimit(const wchar_t* settingsFile) {
    wchar_t text[kValueUnits];
    // A key present with an empty value reads as 0, a missing one as 64.
    ReadValue(settingsFile, L"maxMB", kDefaultSizeLimitMiB, text);
    int64_t mebibytes = LeadingInteger(text);
    if (mebibytes < 0) mebibytes = 0;
    if (mebibytes > kLargestSizeLimitMiB) mebibytes = kLargestSizeLimitMiB;
    return static_cast<int32_t>(mebibytes << 20);
}

int32_t ReadSizeLimit() {
    wchar_t settingsFile[kPathUnits];
    SettingsFilePath(settingsFile);
    return ReadSizeLimit(settingsFile);
}

bool ReadFolderSetting(const wchar_t* settingsFile) {
    wchar_t text[kValueUnits];
    ReadValue(settingsFile, L"path", L"0", text);
    return ::lstrcmpW(text, L"1") == 0;
}

bool ReadFolderSetting() {
    wchar_t settingsFile[kPathUnits];
    SettingsFilePath(settingsFile);
    return ReadFolderSetting(settingsFile);
}

void ReadExtensionFilter(const wchar_t* settingsFile, wchar_t (&filter)[kPathUnits]) {
    wchar_t text[kValueUnits];
    ReadValue(settingsFile, L"ext", kDefaultFilter, text);
    size_t length = CopyWideBounded(text, ::lstrlenW(text), filter, kPathUnits);
    for (size_t i = 0; i < length; ++i) {
        if (filter[i] == L',') filter[i] = L';';
    }
}

void ReadExtensionFilter(wchar_t (&filter)[kPathUnits]) {
    wchar_t settingsFile[kPathUnits];
    SettingsFilePath(settingsFile);
    ReadExtensionFilter(settingsFile, filter);
}

}  // namespace quarn
