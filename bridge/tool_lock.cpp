#include "bridge/tool_lock.h"

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include "plugin/slim_lock.h"
#include "plugin/system_calls.h"

namespace quarn {
namespace {

constexpr size_t kMutexNameUnits = 32;

// The work folder's path in one spelling for every way of writing it: full,
// long (not 8.3) and upper-cased, so that two processes whose TEMP names the
// same folder differently share one lock over its capture files. A folder
// that cannot be looked up (it is missing) keeps the spelling it was given.
std::wstring CanonicalFolder(const wchar_t* workDirectory, bool& lookedUp) {
    lookedUp = false;
    std::wstring path(workDirectory);
    const DWORD fullUnits = ::GetFullPathNameW(workDirectory, 0, nullptr, nullptr);
    if (fullUnits != 0) {
        std::wstring full(fullUnits, L'\0');
        const DWORD written = ::GetFullPathNameW(workDirectory, fullUnits, full.data(), nullptr);
        if (written != 0 && written < fullUnits) path.assign(full.data(), written);
    }
    const DWORD longUnits = ::GetLongPathNameW(path.c_str(), nullptr, 0);
    if (longUnits != 0) {
        std::wstring longPath(longUnits, L'\0');
        const DWORD written = ::GetLongPathNameW(path.c_str(), longPath.data(), longUnits);
        if (written != 0 && written < longUnits) {
            path.assign(longPath.data(), written);
            lookedUp = true;
        }
    }
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    // One case rule for every process, whatever its user's language.
    std::wstring upper(path.size(), L'\0');
    const int units = static_cast<int>(path.size());
    if (units == 0 || ::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, path.c_str(), units, upper.data(), units) !=
                          units) {
        return path;
    }
    return upper;
}

// "Local\quarn-" and a hash of the folder's canonical path: the path itself
// may not fit a kernel object's name, and it holds backslashes, which a name
// may not. The session namespace and the per-user folder make it per user.
void MutexNameOfCanonical(const std::wstring& canonical, wchar_t (&name)[kMutexNameUnits]) {
    uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (wchar_t unit : canonical) {
        hash = (hash ^ static_cast<uint16_t>(unit)) * 1099511628211ULL;
    }
    const wchar_t prefix[] = L"Local\\quarn-";
    size_t length = 0;
    for (; prefix[length] != L'\0'; ++length) name[length] = prefix[length];
    for (int shift = 60; shift >= 0; shift -= 4) {
        name[length++] = L"0123456789abcdef"[(hash >> shift) & 0xF];
    }
    name[length] = L'\0';
}

// The last work folder's mutex name, as it was spelled: the long-name look-up
// walks every folder of the path, each a file system query, and the work
// folder is the same on every run. Kept only when the folder was looked up
// (it existed): a missing folder's name is its spelling until it exists.
struct NameMemo {
    SRWLOCK lock = SRWLOCK_INIT;
    std::wstring spelling;
    wchar_t name[kMutexNameUnits] = {};
};
NameMemo nameMemo;

void MutexName(const wchar_t* workDirectory, wchar_t (&name)[kMutexNameUnits]) {
    {
        SharedSlimGuard guard(nameMemo.lock);
        if (!nameMemo.spelling.empty() && nameMemo.spelling == workDirectory) {
            std::copy(std::begin(nameMemo.name), std::end(nameMemo.name), name);
            return;
        }
    }
    bool lookedUp = false;
    MutexNameOfCanonical(CanonicalFolder(workDirectory, lookedUp), name);
    if (!lookedUp) return;
    ExclusiveSlimGuard guard(nameMemo.lock);
    try {
        nameMemo.spelling = workDirectory;
        std::copy(std::begin(name), std::end(name), nameMemo.name);
    } catch (...) {
        nameMemo.spelling.clear();  // no memory: the next run looks it up again
    }
}

UniqueHandle OpenToolMutex(const wchar_t* workDirectory) {
    wchar_t name[kMutexNameUnits];
    MutexName(workDirectory, name);
    return UniqueHandle(::CreateMutexW(nullptr, FALSE, name));
}

bool Acquired(DWORD wait) { return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED; }

}  // namespace

ToolRunLock::ToolRunLock(const wchar_t* workDirectory, LockWait wait) : mutex_(OpenToolMutex(workDirectory)) {
    const DWORD timeout = wait == LockWait::Forever ? INFINITE : 0;
    if (mutex_) owned_ = Acquired(System().waitForSingleObject(mutex_.get(), timeout));
    // A run that waited behind another process's unload finds the folder
    // removed under the lock: it is put back for the run's files.
    if (owned_ && wait == LockWait::Forever && !::PathIsDirectoryW(workDirectory)) {
        ::CreateDirectoryW(workDirectory, nullptr);
    }
}

ToolRunLock::~ToolRunLock() {
    if (owned_) ::ReleaseMutex(mutex_.get());
}

bool ToolRunLock::IsFree(const wchar_t* workDirectory) {
    UniqueHandle mutex = OpenToolMutex(workDirectory);
    if (!mutex) return true;
    if (!Acquired(System().waitForSingleObject(mutex.get(), 0))) return false;
    ::ReleaseMutex(mutex.get());
    return true;
}

}  // namespace quarn
