#include "tools/spihost/code_page.h"

#include "plugin/code_pages.h"

namespace quarn::spihost {

std::wstring WideFromAnsi(std::string_view text) { return WideFromCodePage(text, CP_ACP); }

// The ANSI code page by its number: UTF-8 as the ANSI code page is told apart
// by it, which CP_ACP would hide.
bool AnsiFromWide(std::wstring_view text, std::string& out) { return ExactCodePageFromWide(text, ::GetACP(), out); }

}  // namespace quarn::spihost
