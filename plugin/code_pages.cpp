/*
 * Converts whole strings between UTF-16 and a code page with the usual two calls: the first
 * measures the result and the second fills a buffer of exactly that size. Empty input returns
 * empty at once without calling the API. A failed measurement also returns empty, or false in the
 * exact variant.
 */
#include "plugin/code_pages.h"

namespace quarn {
namespace {

// UTF-8 and UTF-7 take neither flags nor a default character.
bool TakesNoDefaultCharacter(UINT codePage) { return codePage == CP_UTF8 || codePage == CP_UTF7; }

}  // namespace

std::wstring WideFromCodePage(std::string_view text, UINT codePage) {
    if (text.empty()) return {};
    const int bytes = static_cast<int>(text.size());
    const int units = ::MultiByteToWideChar(codePage, 0, text.data(), bytes, nullptr, 0);
    // A conversion failure gives the same empty result as empty input.
    if (units <= 0) return {};
    std::wstring wide(static_cast<size_t>(units), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), bytes, wide.data(), units);
    return wide;
}

std::string CodePageFromWide(std::wstring_view text, UINT codePage, DWORD flags) {
    if (text.empty()) return {};
    // With the flags cleared, a caller that passes WC_NO_BEST_FIT_CHARS for every code page still
    // gets a UTF-8 conversion rather than a failed call.
    if (TakesNoDefaultCharacter(codePage)) flags = 0;
    const int units = static_cast<int>(text.size());
    const int bytes = ::WideCharToMultiByte(codePage, flags, text.data(), units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string narrow(static_cast<size_t>(bytes), '\0');
    ::WideCharToMultiByte(codePage, flags, text.data(), units, narrow.data(), bytes, nullptr, nullptr);
    return narrow;
}

bool ExactCodePageFromWide(std::wstring_view text, UINT codePage, std::string& out) {
    // Cleared first, so every false return leaves `out` empty.
    out.clear();
    if (text.empty()) return true;
    const int units = static_cast<int>(text.size());
    const bool utf8 = TakesNoDefaultCharacter(codePage);
    // In UTF-8 a lone surrogate makes the measuring call fail instead of becoming U+FFFD.
    // Elsewhere, a character with no exact form falls to the default character rather than a
    // look-alike, which sets usedDefault.
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    // For UTF-8 this must be null, because the API rejects a used-default pointer for that code
    // page.
    BOOL* usedDefaultOut = utf8 ? nullptr : &usedDefault;
    const int bytes = ::WideCharToMultiByte(codePage, flags, text.data(), units, nullptr, 0, nullptr, usedDefaultOut);
    // Only the measuring call reports the default character, and the second call converts the same
    // text with the same flags.
    if (bytes <= 0 || usedDefault) return false;
    out.resize(static_cast<size_t>(bytes));
    ::WideCharToMultiByte(codePage, flags, text.data(), units, out.data(), bytes, nullptr, nullptr);
    return true;
}

}  // namespace quarn
