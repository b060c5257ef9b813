// Which archive tool a plug-in's listing would run, and what that tool says
// of its own version: read from the plug-in's settings file by the plug-in's
// own rules, and from one run of the tool with "--version".
#pragma once

#include <string>

namespace quarn::spihost {

// The tool a listing by the plug-in at `pluginPath` would start; empty when
// its settings name a path too long to use.
std::wstring ToolOfPlugin(const std::wstring& pluginPath);

struct ToolVersion {
    bool found = false;    // the file is there
    std::wstring version;  // the first line of its "--version" output
    std::string problem;   // why there is no version line
};

// Runs `toolPath --version` hidden, as the plug-in runs the tool, its output
// captured in a file.
ToolVersion AskToolVersion(const std::wstring& toolPath);

}  // namespace quarn::spihost
