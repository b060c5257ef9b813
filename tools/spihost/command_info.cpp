/*
 * Runs the info command. It queries GetPluginInfo for successive numbers, looks up the tool that
 * the plug-in's settings name and that tool's version, then prints both as JSON or as a table. All
 * collection finishes before any output. The exit status, decided after printing, depends only on
 * whether number 0 got a positive answer.
 */
#include <string>
#include <vector>

#include "tools/spihost/commands.h"
#include "tools/spihost/output.h"
#include "tools/spihost/table.h"
#include "tools/common/utf8.h"
#include "tools/spihost/tool_version.h"

namespace quarn::spihost {
namespace {

// A plug-in that answers every number would otherwise keep this going.
constexpr int kLastInfoNumber = 99;

// One answer: the number asked, the plug-in's return value and the text it filled.
struct InfoString {
    int infono;
    int returned;
    std::wstring text;
};

const wchar_t* InfoKind(int infono) {
    switch (infono) {
        case 0: return L"API version";
        case 1: return L"plug-in name";
        // From 2 on, numbers alternate: even ones are file patterns and odd ones their
        // descriptions, so 4 is patterns and 5 describes them.
        default: return infono % 2 == 0 ? L"file patterns" : L"description";
    }
}

// Numbers 0 to 3 always; from 4 on, while the plug-in answers.
std::vector<InfoString> CollectInfo(const Plugin& plugin) {
    std::vector<InfoString> strings;
    for (int infono = 0; infono <= kLastInfoNumber; ++infono) {
        InfoString info{infono, 0, {}};
        info.returned = plugin.GetPluginInfo(infono, info.text);
        // The unanswered number that ends the list is not kept, so a plug-in answering through 5
        // yields entries 0 to 5.
        if (infono >= 4 && info.returned <= 0) break;
        strings.push_back(info);
    }
    return strings;
}

// The tool a listing would run, by the settings beside the plug-in, and its
// version: which tool a viewer gets is as much a part of the answer as the
// plug-in itself.
struct ToolInfo {
    std::wstring path;
    ToolVersion version;
};

ToolInfo CollectToolInfo(const Plugin& plugin) {
    ToolInfo info;
    info.path = ToolOfPlugin(plugin.LoadedPath());
    // An empty path is taken as a settings path too long to use, and the tool is then never asked
    // for its version.
    if (info.path.empty()) {
        info.version.problem = "the settings name a tool path too long to use";
    } else {
        info.version = AskToolVersion(info.path);
    }
    return info;
}

void PrintJson(const Arguments& arguments, const Plugin& plugin, const std::vector<InfoString>& strings,
               const ToolInfo& tool) {
    JsonWriter json;
    BeginJsonDocument(json, arguments, plugin);
    json.Key("info");
    json.BeginArray();
    for (const InfoString& info : strings) {
        json.BeginObject();
        json.Key("infono");
        json.Number(info.infono);
        json.Key("returned");
        json.Number(info.returned);
        json.Key("text");
        json.String(info.text);
        json.EndObject();
    }
    json.EndArray();
    json.Key("tool");
    json.BeginObject();
    json.Key("path");
    json.String(tool.path);
    json.Key("found");
    json.Bool(tool.version.found);
    json.Key("version");
    json.String(tool.version.version);
    // The problem key appears only when set, so its absence means the version query raised none.
    if (!tool.version.problem.empty()) {
        json.Key("problem");
        json.String(std::string_view(tool.version.problem));
    }
    json.EndObject();
    json.EndObject();
    WriteOutput(json.text() + "\n");
}

void PrintTable(const std::vector<InfoString>& strings, const ToolInfo& tool) {
    std::vector<std::vector<std::wstring>> rows;
    for (const InfoString& info : strings) {
        rows.push_back({std::to_wstring(info.infono), InfoKind(info.infono), std::to_wstring(info.returned),
                        info.text});
    }
    WriteOutput(FormatTable({{L"infono", Align::Right},
                             {L"kind", Align::Left},
                             {L"returned", Align::Right},
                             {L"text", Align::Left}},
                            rows));
    std::string lines = "tool: " + (tool.path.empty() ? std::string("(none)") : Utf8FromWide(tool.path)) + "\n";
    // When no version came back, the problem text stands in parentheses in its place.
    lines += "tool version: " +
             (tool.version.version.empty() ? "(" + tool.version.problem + ")" : Utf8FromWide(tool.version.version)) +
             "\n";
    WriteOutput(lines);
}

}  // namespace

int RunInfo(const Arguments& arguments) {
    std::optional<Plugin> plugin = OpenPlugin(arguments, {Call::GetPluginInfo});
    if (!plugin) return kExitUsage;

    const std::vector<InfoString> strings = CollectInfo(*plugin);
    const ToolInfo tool = CollectToolInfo(*plugin);
    if (arguments.json) {
        PrintJson(arguments, *plugin, strings, tool);
    } else {
        PrintTable(strings, tool);
    }
    // Checked after printing, so the output appears even when the plug-in fails. Numbers 0 to 3
    // are always pushed, so front() is number 0.
    if (strings.front().returned <= 0) {
        ReportError(ExportName(*plugin, "GetPluginInfo") + " gave no API version for infono 0");
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace quarn::spihost
