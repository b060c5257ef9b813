/*
 * Gives each run a unique name in the temp folder by letting GetTempFileNameW create the script
 * file, then derives the other work files from that name by suffix. The destructor deletes them
 * all, but only once Create has succeeded. Before claiming a name, Create sweeps away old files
 * with the same naming pattern. ForScript passes the same names to the shell script, relative to
 * the folder and in UTF-8.
 */
#include "tools/wine-tar/work_files.h"

#include "plugin/unique_handles.h"
#include "tools/common/utf8.h"

namespace quarn {
namespace {

constexpr std::wstring_view kPrefix = L"qtr";

bool IsHexDigit(wchar_t unit) {
    return (unit >= L'0' && unit <= L'9') || (unit >= L'a' && unit <= L'f') || (unit >= L'A' && unit <= L'F');
}

bool SameIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

ULONGLONG Milliseconds(const FILETIME& time) {
    // FILETIME counts 100-nanosecond units, so dividing the joined 64-bit value by 10000 gives
    // milliseconds.
    return ((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 10000;
}

}  // namespace

WorkFiles::~WorkFiles() {
    // base_ stays empty until Create succeeds, so a run whose Create failed or was never called
    // deletes nothing.
    if (base_.empty()) return;
    for (const std::wstring& path : {Output(), Error(), ExitPart(), Exit(), Pid(), Script()}) {
        ::DeleteFileW(path.c_str());
    }
}

bool WorkFiles::Create() {
    wchar_t folder[MAX_PATH + 1];
    DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    // GetTempPathW returns 0 on failure and the size it needs when the buffer is too small, so
    // anything above MAX_PATH means the path did not fit.
    if (length == 0 || length > MAX_PATH) return false;
    RemoveLeftoverWorkFiles(folder);
    wchar_t base[MAX_PATH];
    // Creates the file, so the name stays ours; the other files only add a
    // suffix to it, which no other claimed name can have.
    if (::GetTempFileNameW(folder, kPrefix.data(), 0, base) == 0) return false;
    folder_ = folder;
    base_ = base;
    // The part after the last backslash, relative to folder_, which the shell uses as its starting
    // folder.
    name_ = base_.substr(base_.find_last_of(L'\\') + 1);
    return true;
}

ScriptFiles WorkFiles::ForScript() const {
    std::string name = Utf8FromWide(name_);
    ScriptFiles files;
    files.output = name + ".out";
    files.error = name + ".err";
    files.exitPart = name + ".exit.part";
    files.exit = name + ".exit";
    files.pid = name + ".pid";
    return files;
}

bool IsWorkFileName(std::wstring_view name) {
    if (name.size() < kPrefix.size() || !SameIgnoringCase(name.substr(0, kPrefix.size()), kPrefix)) return false;
    size_t at = kPrefix.size();
    size_t digits = 0;
    while (at < name.size() && IsHexDigit(name[at]) && digits < 4) ++at, ++digits;
    constexpr std::wstring_view kTemp = L".tmp";
    if (digits == 0 || !SameIgnoringCase(name.substr(at, kTemp.size()), kTemp)) return false;
    std::wstring_view suffix = name.substr(at + kTemp.size());
    if (suffix.empty()) return true;
    for (const wchar_t* known : WorkFiles::kSuffixes) {
        if (SameIgnoringCase(suffix, known)) return true;
    }
    return false;
}

void RemoveLeftoverWorkFiles(const std::wstring& folder, ULONGLONG ageMs) {
    std::wstring base = folder;
    if (!base.empty() && base.back() != L'\\') base += L'\\';
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    WIN32_FIND_DATAW item;
    UniqueFind find(::FindFirstFileW((base + std::wstring(kPrefix) + L"*").c_str(), &item));
    if (!find) return;
    do {
        if ((item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsWorkFileName(item.cFileName)) continue;
        ULONGLONG written = Milliseconds(item.ftLastWriteTime);
        // A write time at or after now is kept, so the unsigned difference cannot wrap around.
        if (written < Milliseconds(now) && Milliseconds(now) - written > ageMs) {
            ::DeleteFileW((base + item.cFileName).c_str());
        }
    } while (::FindNextFileW(find.get(), &item));
}

}  // namespace quarn
