/*
 * Builds tool and test paths by plain string concatenation, adding a backslash only where the
 * folder lacks a trailing separator.
 */
#include "tools/common/paths.h"

namespace quarn {

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty()) return name;
    const wchar_t last = folder.back();
    if (last == L'\\' || last == L'/') return folder + name;
    return folder + L'\\' + name;
}

}  // namespace quarn
