/*
 * Runs the list command: fetches the archive listing and prints it as JSON, or as a table followed
 * by a count line. The exit status follows the listing's problem, which is reported after any
 * output.
 */
#include <string>
#include <vector>

#include "tools/spihost/commands.h"
#include "tools/spihost/output.h"
#include "tools/spihost/table.h"
#include "tools/spihost/text.h"
#include "tools/spihost/timestamp.h"

namespace quarn::spihost {
namespace {

void PrintTable(const FetchedListing& fetched) {
    std::vector<std::vector<std::wstring>> rows;
    for (const Entry& entry : fetched.listing.entries) {
        // Timestamps show as UTC text; compsize and crc appear only in the JSON form.
        rows.push_back({std::to_wstring(entry.position), std::to_wstring(entry.filesize),
                        FormatUtcTime(entry.timestamp), entry.method, entry.path, entry.filename});
    }
    std::string text = FormatTable({{L"position", Align::Right},
                                    {L"size", Align::Right},
                                    {L"time (UTC)", Align::Left},
                                    {L"method", Align::Left},
                                    {L"path", Align::Left},
                                    {L"filename", Align::Left}},
                                   rows);
    const size_t count = fetched.listing.entries.size();
    // Singular only for exactly one: 0 gives "0 entries", 1 gives "1 entry".
    text += std::to_string(count) + (count == 1 ? " entry\n" : " entries\n");
    WriteOutput(text);
}

}  // namespace

int RunList(const Arguments& arguments) {
    std::optional<Plugin> plugin = OpenPlugin(arguments, {Call::GetArchiveInfo});
    if (!plugin) return kExitUsage;

    const std::optional<HostPath> archive = PrepareFileArgument(*plugin, arguments);
    if (!archive) return kExitFailure;
    const FetchedListing fetched = FetchListing(*plugin, *archive);
    if (arguments.json) {
        // JSON is printed even for a broken listing, with whatever entries were read and the
        // problem under "error".
        PrintListingJson(arguments, *plugin, fetched, fetched.listing.entries);
    } else if (fetched.result == 0) {
        PrintTable(fetched);
    }
    if (!fetched.problem.empty()) {
        ReportError(fetched.problem);
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace quarn::spihost
