#include "bridge/tool_arguments.h"

#include "plugin/code_pages.h"
#include "plugin/system_calls.h"

namespace quarn {

std::optional<std::string> NarrowFormForTool(std::wstring_view text, UINT codePage) {
    std::string narrow;
    // No default character used is not enough: a conversion may still be
    // lossy in ways only the way back shows (a lone surrogate, a sequence a
    // double-byte code page folds), so the bytes must read back as the text.
    if (!ExactCodePageFromWide(text, codePage, narrow)) return std::nullopt;
    if (WideFromCodePage(narrow, codePage) != text) return std::nullopt;
    return narrow;
}

bool ReachesToolExactly(std::wstring_view text) { return NarrowFormForTool(text, CP_ACP).has_value(); }

std::wstring ShortPathOf(const std::wstring& path) {
    const DWORD units = System().getShortPathName(path.c_str(), nullptr, 0);
    if (units == 0) return {};
    std::wstring shortPath(units, L'\0');
    const DWORD written = System().getShortPathName(path.c_str(), shortPath.data(), units);
    if (written == 0 || written >= units) return {};
    shortPath.resize(written);
    return shortPath;
}

std::optional<std::wstring> ToolFormOfPath(const std::wstring& path, UINT codePage, ShortPathReader shortPath) {
    if (NarrowFormForTool(path, codePage)) return path;
    // A volume that makes no short names hands back the long form, which is
    // no better.
    std::wstring shortForm = shortPath(path);
    if (shortForm.empty() || !NarrowFormForTool(shortForm, codePage)) return std::nullopt;
    return shortForm;
}

bool MakeToolCommandPathsExact(ToolCommandPaths& paths, UINT codePage, ShortPathReader shortPath) {
    std::optional<std::wstring> tool = ToolFormOfPath(paths.tool, codePage, shortPath);
    std::optional<std::wstring> archive = ToolFormOfPath(paths.archive, codePage, shortPath);
    std::optional<std::wstring> workDirectory = ToolFormOfPath(paths.workDirectory, codePage, shortPath);
    if (!tool || !archive || !workDirectory) return false;
    paths = {std::move(*tool), std::move(*archive), std::move(*workDirectory)};
    return true;
}

}  // namespace quarn
