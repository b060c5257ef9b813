/*
 * Builds the environment block the archive tool starts with: CurrentEnvironmentForTool measures
 * the process's own block to its double zero and hands it to EnvironmentForTool, which copies
 * every entry but the left-out option variables and closes the copy with two zeros.
 */
#include "bridge/tool_environment.h"

#include <windows.h>

namespace quarn {
namespace {

struct EnvironmentStrings {
    wchar_t* block = ::GetEnvironmentStringsW();
    ~EnvironmentStrings() {
        if (block != nullptr) ::FreeEnvironmentStringsW(block);
    }
};

// True only when '=' follows the name directly, matched ordinally without case:
// "tar_reader_options=x" matches, while "TAR_READER_OPTIONS_X=1" and a bare "TAR_READER_OPTIONS"
// do not.
bool NamesVariable(std::wstring_view entry, std::wstring_view name) {
    return entry.size() > name.size() && entry[name.size()] == L'=' &&
           ::CompareStringOrdinal(entry.data(), static_cast<int>(name.size()), name.data(),
                                  static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::wstring EnvironmentForTool(std::wstring_view block) {
    constexpr std::wstring_view kLeftOut[] = {L"TAR_READER_OPTIONS", L"TAR_WRITER_OPTIONS"};
    std::wstring kept;
    size_t start = 0;
    // An empty entry is the block's closing zero, so the walk stops there.
    while (start < block.size() && block[start] != L'\0') {
        size_t end = block.find(L'\0', start);
        if (end == std::wstring_view::npos) end = block.size();
        const std::wstring_view entry = block.substr(start, end - start);
        bool leftOut = false;
        for (std::wstring_view name : kLeftOut) leftOut = leftOut || NamesVariable(entry, name);
        if (!leftOut) {
            kept += entry;
            kept += L'\0';
        }
        start = end + 1;
    }
    // An empty block still needs its two terminating zeros.
    if (kept.empty()) kept += L'\0';
    kept += L'\0';
    return kept;
}

std::wstring CurrentEnvironmentForTool() {
    EnvironmentStrings strings;
    if (strings.block == nullptr) return EnvironmentForTool({});
    size_t length = 0;
    while (strings.block[length] != L'\0' || strings.block[length + 1] != L'\0') ++length;
    // length stops on the first of the two closing zeros; adding 2 keeps both in the view.
    return EnvironmentForTool(std::wstring_view(strings.block, length + 2));
}

}  // namespace quarn
