/*
 * Checks and maps the name lines the tool prints for archive entries. IsContainedNameLine and
 * IsPlainNameLine split a line into components and test each one. IsContainedNameLine splits on
 * both separators and rejects a line that could leave the folder or open a device.
 * IsLiteralNameLine looks only at backslash pairs. RelativePathFromNameLine rewrites a line into
 * the relative path the tool writes. IsDeviceName is shared by the containment check and
 * IsPlainFileName.
 */
#include "bridge/entry_names.h"

namespace quarn {
namespace {

bool IsSeparator(wchar_t unit) { return unit == L'/' || unit == L'\\'; }

wchar_t UpperAscii(wchar_t unit) { return unit >= L'a' && unit <= L'z' ? static_cast<wchar_t>(unit - L'a' + L'A') : unit; }

// Only `text` is folded, so `upper` must already be in upper case: "con" matches "CON", but a
// lower-case `upper` never matches anything.
bool SameAsciiIgnoringCase(std::wstring_view text, std::wstring_view upper) {
    if (text.size() != upper.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (UpperAscii(text[i]) != upper[i]) return false;
    }
    return true;
}

bool IsDevicePortDigit(wchar_t unit) {
    // A port digit is 1 to 9 or one of the superscripts one, two and three. A 0 is not one, so
    // "COM0" and "LPT0" are not taken for devices.
    return (unit >= L'1' && unit <= L'9') || unit == L'\u00B9' || unit == L'\u00B2' || unit == L'\u00B3';
}

// Windows drops these at the end of a name: "a." and "a " open "a".
bool EndsInDroppedCharacter(std::wstring_view name) {
    return !name.empty() && (name.back() == L'.' || name.back() == L' ');
}

}  // namespace

bool IsContainedNameLine(std::wstring_view nameLine) {
    if (nameLine.empty() || IsSeparator(nameLine.front())) return false;
    if (nameLine.find(L':') != std::wstring_view::npos) return false;
    size_t start = 0;
    // The test is `<=`, so the text after the last separator is checked as well. Thus "a/" yields
    // "a" and then an empty component, which passes. "a/./b" yields "a", "." and "b".
    while (start <= nameLine.size()) {
        size_t end = start;
        while (end < nameLine.size() && !IsSeparator(nameLine[end])) ++end;
        std::wstring_view component = nameLine.substr(start, end - start);
        if (component == L"..") return false;
        // "." is exempt because its last character is a dot, which EndsInDroppedCharacter would
        // otherwise reject.
        if (component != L"." && (EndsInDroppedCharacter(component) || IsDeviceName(component))) return false;
        start = end + 1;
    }
    return true;
}

bool IsLiteralNameLine(std::wstring_view nameLine) {
    for (size_t at = 0; at < nameLine.size(); ++at) {
        if (nameLine[at] != L'\\') continue;
        // A backslash must be followed by a second one, which `++at` then skips. So "a\\\\b"
        // passes, while "x\\ny" and a trailing single backslash fail.
        if (at + 1 >= nameLine.size() || nameLine[at + 1] != L'\\') return false;
        ++at;
    }
    return true;
}

bool IsPlainNameLine(std::wstring_view nameLine) {
    size_t start = 0;
    // This splits on "/" alone. A leading "/", a doubled "//" or a trailing "/" therefore produces
    // an empty component, and the line is rejected.
    while (start <= nameLine.size()) {
        size_t end = start;
        while (end < nameLine.size() && nameLine[end] != L'/') ++end;
        std::wstring_view component = nameLine.substr(start, end - start);
        if (component.empty() || component == L".") return false;
        for (wchar_t unit : component) {
            switch (unit) {
            case L'\\': case L'*': case L'?': case L'"': case L'<': case L'>': case L'|': return false;
            default: break;
            }
        }
        start = end + 1;
    }
    return true;
}

std::wstring RelativePathFromNameLine(std::wstring_view nameLine) {
    std::wstring path(nameLine);
    for (wchar_t& unit : path) {
        switch (unit) {
        case L'/': unit = L'\\'; break;
        case L'*': case L'?': case L'"': case L'<': case L'>': case L'|': unit = L'_'; break;
        default: break;
        }
    }
    return path;
}

bool IsDeviceName(std::wstring_view name) {
    // The base is the text before the first dot, with trailing spaces cut. For example,
    // "nul.tar.gz" gives "NUL" and "com1 .txt" gives "com1", and both count as devices.
    std::wstring_view base = name.substr(0, name.find(L'.'));
    while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
    if (base.size() == 3) {
        for (std::wstring_view device : {L"CON", L"PRN", L"AUX", L"NUL"}) {
            if (SameAsciiIgnoringCase(base, device)) return true;
        }
        return false;
    }
    return base.size() == 4 && IsDevicePortDigit(base[3]) &&
           (SameAsciiIgnoringCase(base.substr(0, 3), L"COM") || SameAsciiIgnoringCase(base.substr(0, 3), L"LPT"));
}

bool IsPlainFileName(std::wstring_view filename) {
    if (filename.empty() || filename == L"." || filename == L".." || EndsInDroppedCharacter(filename)) return false;
    for (wchar_t unit : filename) {
        // Any unit below 0x20 is a control character and is refused along with the listed
        // separators and wildcards.
        if (unit < 0x20 || std::wstring_view(L"\\/:*?\"<>|").find(unit) != std::wstring_view::npos) return false;
    }
    return !IsDeviceName(filename);
}

}  // namespace quarn
