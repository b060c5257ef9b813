#include "plugin/entry_query.h"

#include <windows.h>

#include <cstring>

#include "plugin/folder_field.h"
#include "plugin/text_conversion.h"

namespace quarn {
namespace {

// Both parts of a record's full name: 199 units each and a terminator.
constexpr size_t kFullNameUnits = 2 * (kRecordTextUnits - 1) + 1;

// `folder` and `filename` one after the other, each at most 199 units.
void JoinFullName(std::wstring_view folder, std::wstring_view filename, wchar_t (&out)[kFullNameUnits]) {
    const size_t folderUnits = CopyWideBounded(folder.data(), folder.size(), out, kRecordTextUnits);
    CopyWideBounded(filename.data(), filename.size(), out + folderUnits, kRecordTextUnits);
}

}  // namespace

std::wstring_view FieldText(const wchar_t (&field)[kRecordTextUnits]) {
    size_t units = 0;
    while (units < kRecordTextUnits - 1 && field[units] != L'\0') ++units;
    return std::wstring_view(field, units);
}

bool SetQueryName(fileInfoW& query, const wchar_t* name, bool withFolders) {
    if (name == nullptr) return false;
    // Read no further than the longest name a record can answer to, so that
    // a name without its terminator is refused instead of read past its end.
    size_t length = 0;
    while (length < kFullNameUnits && name[length] != L'\0') ++length;
    if (length == kFullNameUnits) return false;
    const std::wstring_view whole(name, length);
    const size_t separator = withFolders ? whole.find_last_of(L"\\/") : std::wstring_view::npos;
    const std::wstring_view folder = separator == std::wstring_view::npos ? std::wstring_view() : whole.substr(0, separator + 1);
    const std::wstring_view filename = whole.substr(folder.size());
    if (folder.size() >= kRecordTextUnits || filename.size() >= kRecordTextUnits) return false;
    if (!folder.empty() && filename.empty()) return false;
    std::memset(query.path, 0, sizeof query.path);
    for (size_t i = 0; i < folder.size(); ++i) query.path[i] = folder[i] == L'/' ? L'\\' : folder[i];
    std::memset(query.filename, 0, sizeof query.filename);
    filename.copy(query.filename, filename.size());
    return true;
}

bool AnswersQueryName(const fileInfoW& query, std::wstring_view folder, std::wstring_view filename) {
    if (query.path[0] == L'\0') {
        wchar_t bare[kRecordTextUnits];
        CopyWideBounded(filename.data(), filename.size(), bare, kRecordTextUnits);
        return ::lstrcmpiW(bare, query.filename) == 0;
    }
    // Read together, not part by part: a filename may hold the pair "\\" the
    // tool prints for a backslash, and the host's split need not be ours.
    wchar_t entry[kFullNameUnits];
    wchar_t asked[kFullNameUnits];
    JoinFullName(folder, filename, entry);
    JoinFullName(FieldText(query.path), FieldText(query.filename), asked);
    if (::lstrcmpiW(entry, asked) == 0) return true;
    // A narrow record shortens a folder part its wide one holds whole (two
    // bytes a character in a double-byte code page); the host asks with the
    // form it was given, which always starts with the marker.
    if (query.path[0] != kFolderMarker || folder.empty()) return false;
    const std::wstring narrowForm = FolderPartForNarrowField(folder);
    if (narrowForm == folder) return false;
    JoinFullName(narrowForm, filename, entry);
    return ::lstrcmpiW(entry, asked) == 0;
}

}  // namespace quarn
