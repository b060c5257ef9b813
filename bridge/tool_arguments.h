// What the tool receives of each argument. It is a narrow-argv program: its C
// runtime converts the wide command line to the ANSI code page, letting the
// system map a character the code page lacks to a look-alike ("＂" to '"',
// "－" to '-', "ę" to 'e', "写" to '?'), and splits the result. A look-alike
// names another file, or ends a quoted argument and starts an option, so only
// text that converts exactly goes on a command line.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// The bytes the tool's runtime makes of `text` in `codePage`: its conversion
// without look-alikes, when every character has an exact form there and the
// bytes read back as `text`; none otherwise.
std::optional<std::string> NarrowFormForTool(std::wstring_view text, UINT codePage);

// Whether `text` reaches the tool unchanged in this system's ANSI code page.
bool ReachesToolExactly(std::wstring_view text);

// The short (8.3) form of an existing path; empty when it has none (the
// volume makes none, or the path is missing).
using ShortPathReader = std::wstring (*)(const std::wstring& path);
std::wstring ShortPathOf(const std::wstring& path);

// `path` as the tool can be handed it: itself when it converts exactly, else
// its short form when that does; none otherwise, and then the tool is not run.
std::optional<std::wstring> ToolFormOfPath(const std::wstring& path, UINT codePage,
                                           ShortPathReader shortPath = ShortPathOf);

// The paths on one tool command line.
struct ToolCommandPaths {
    std::wstring tool;
    std::wstring archive;
    std::wstring workDirectory;  // the extraction's -C folder
};

// Every path of `paths` replaced by its form for the tool; false (and
// `paths` unchanged) when one of them has none.
bool MakeToolCommandPathsExact(ToolCommandPaths& paths, UINT codePage = CP_ACP,
                               ShortPathReader shortPath = ShortPathOf);

}  // namespace quarn
