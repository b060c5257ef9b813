#include "plugin/folder_field.h"

#include <windows.h>

#include <cstdint>

#include "plugin/text_conversion.h"

namespace quarn {
namespace {

constexpr size_t kFieldLimit = kRecordTextUnits - 1;  // the terminator takes the last unit or byte

// FNV-1a over the UTF-16 units: cheap, and spread well enough that two
// folders of one archive do not share it by chance.
uint32_t FolderChecksum(std::wstring_view folder) {
    uint32_t hash = 2166136261u;
    for (wchar_t unit : folder) {
        hash ^= static_cast<uint16_t>(unit);
        hash *= 16777619u;
    }
    return hash;
}

std::wstring CutMarker(std::wstring_view folder) {
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring marker(1, kFolderMarker);
    const uint32_t checksum = FolderChecksum(folder);
    for (int shift = 28; shift >= 0; shift -= 4) marker.push_back(kDigits[(checksum >> shift) & 0xF]);
    marker.push_back(L'\\');
    return marker;
}

size_t WideUnits(std::wstring_view text) { return text.size(); }

size_t NarrowBytes(std::wstring_view text) {
    if (text.empty()) return 0;
    const int bytes = ::WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                            0, nullptr, nullptr);
    return bytes > 0 ? static_cast<size_t>(bytes) : text.size() * 4;  // unmeasurable: too long for any field
}

// The folder part whole when `measure` finds it within the field, otherwise
// the marker and the last whole folders that fit behind it. The folders are
// taken from the end one at a time, each measured once, so a hostile name
// line of any length costs no more than its own length.
template <typename Measure>
std::wstring FitFolderPart(std::wstring_view folder, Measure measure) {
    if (measure(folder) <= kFieldLimit) return std::wstring(folder);
    std::wstring fitted = CutMarker(folder);
    size_t used = measure(fitted);
    size_t start = folder.size();  // the kept tail begins here, always just after a "\"
    while (start >= 2) {
        const size_t separator = folder.rfind(L'\\', start - 2);
        if (separator == std::wstring_view::npos) break;
        const size_t piece = measure(folder.substr(separator + 1, start - separator - 1));
        if (used + piece > kFieldLimit) break;
        used += piece;
        start = separator + 1;
    }
    fitted.append(folder.substr(start));
    return fitted;
}

}  // namespace

std::wstring FolderPartOf(std::wstring_view nameLine) {
    const size_t slash = nameLine.rfind(L'/');
    if (slash == std::wstring_view::npos) return {};
    std::wstring folder(nameLine.substr(0, slash + 1));
    for (wchar_t& unit : folder) {
        if (unit == L'/') unit = L'\\';
    }
    return folder;
}

std::wstring FolderPartForWideField(std::wstring_view folder) { return FitFolderPart(folder, WideUnits); }

std::wstring FolderPartForNarrowField(std::wstring_view folder) { return FitFolderPart(folder, NarrowBytes); }

void FillFolderField(std::wstring_view folder, wchar_t (&field)[kRecordTextUnits]) {
    const std::wstring fitted = FolderPartForWideField(folder);
    CopyWideBounded(fitted.data(), fitted.size(), field, kRecordTextUnits);
}

void NarrowFolderField(const wchar_t (&field)[kRecordTextUnits], char (&out)[kRecordTextUnits]) {
    // The field need not be terminated (a host may fill it): at most 199 units.
    size_t units = 0;
    while (units < kFieldLimit && field[units] != L'\0') ++units;
    const std::wstring fitted = FolderPartForNarrowField(std::wstring_view(field, units));
    NarrowFromWide(fitted.c_str(), out, kRecordTextUnits);
}

}  // namespace quarn
