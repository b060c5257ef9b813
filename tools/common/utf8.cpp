/*
 * Converts between UTF-16 and UTF-8 by passing CP_UTF8 to the shared code-page conversions.
 */
#include "tools/common/utf8.h"

#include "plugin/code_pages.h"

namespace quarn {

std::string Utf8FromWide(std::wstring_view text) { return CodePageFromWide(text, CP_UTF8); }

std::wstring WideFromUtf8(std::string_view text) { return WideFromCodePage(text, CP_UTF8); }

}  // namespace quarn
