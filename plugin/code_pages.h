// Whole texts between UTF-16 and a code page (an ANSI code page, or UTF-8):
// listings read back, the text of the programs standing in for the tool,
// and what tests compare. Host strings in fixed buffers go through the
// bounded conversions of text_conversion.h instead.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace quarn {

// `text` in `codePage` as UTF-16; bytes that form no character there become
// U+FFFD (UTF-8) or the code page's stand-in.
std::wstring WideFromCodePage(std::string_view text, UINT codePage);

// `text` in `codePage`; characters it lacks become its default character,
// lone surrogates U+FFFD in UTF-8. `flags` as WideCharToMultiByte takes them
// (WC_NO_BEST_FIT_CHARS keeps look-alike stand-ins out).
std::string CodePageFromWide(std::wstring_view text, UINT codePage, DWORD flags = 0);

// The exact form of `text` in `codePage`: false when a character has none
// there, since a stand-in would name another file.
bool ExactCodePageFromWide(std::wstring_view text, UINT codePage, std::string& out);

}  // namespace quarn
