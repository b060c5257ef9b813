// Text as a host hands it to the narrow exports.
#pragma once

#include <windows.h>

#include <string>

#include "plugin/code_pages.h"

namespace quarn::e2e {

// `text` in the ANSI code page by the system's default conversion, which
// takes a near character (best fit) for one the code page lacks.
inline std::string Narrow(const std::wstring& text) { return CodePageFromWide(text, CP_ACP); }

}  // namespace quarn::e2e
