// quarn_bench: the plug-in against the bare tool, both columns measured in
// one run, alternating, the tool being the same tar.exe in both; then the
// plug-in's own work without the tool (parsing, memory) and the cost of an
// entry's place in a solid stream. Writes a Markdown section and prints it.
//
//   quarn_bench --cache DIR --plugin FILE --tools DIR --output FILE
//               --title TEXT [--quick] [--only SECTION] [--repetitions N]
//
// --quick runs fewer repetitions on smaller archives, for trying it out;
// --only runs one section: listing, open, retrieval, session, narrow,
// parsing, memory, solid, matching; --repetitions sets the side-by-side repetitions of
// the listing, open and retrieval rows (the 50,000-entry rows take half as
// many, at least three).
//
// The targets: the plug-in takes at most 5 % longer than the bare runs that
// give the same answers; a ratio is judged by its median.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/bare_tool.h"
#include "bench/memory_probe.h"
#include "bench/parse_throughput.h"
#include "bench/plugin_host.h"
#include "bench/statistics.h"
#include "tests/support/temp_folder.h"

namespace quarn::bench {
namespace {

// Filled by ReadOptions. The four paths are required; title, only, quick and repetitions may be
// left out.
struct Options {
    std::wstring cache;
    std::wstring plugin;
    std::wstring tools;
    std::wstring output;
    std::string title;
    std::string only;
    bool quick = false;
    int repetitions = 0;  // 0: the default
};

// The largest median plug-in / bare ratio that counts as met; kTargetText prints it in the table
// headers.
constexpr double kTarget = 1.05;
const std::string kTargetText = "≤ 1.05";

// Progress goes to standard error, flushed at once, so standard output carries only the finished
// section.
void Progress(const std::string& text) {
    std::fprintf(stderr, "   %s\n", text.c_str());
    std::fflush(stderr);
}

// What a table row needs of a side-by-side measurement.
struct Pair {
    Summary plugin;
    Summary bare;
    Summary ratios;  // of the repetitions' plug-in / bare ratios
    // The measuring thread's own processor time: the plug-in's work (or the
    // bare column's) without the tool's, which runs in a process of its own.
    Summary pluginCpu;
    Summary bareCpu;
    // The verdict uses the median of the repetitions' ratios, not the ratio of the two median
    // times.
    double ratio() const { return ratios.median; }
};

// Runs `plugin` and `bare` `repetitions` times each, alternating which goes
// first, and returns their times in milliseconds. `preparePlugin` and
// `prepareBare` run right before each measurement of their side, untimed.
// Calls that failed on the way, plug-in's or bare, over the whole run: a
// repetition with one is measured again, and the results say how many there
// were.
int failedCalls = 0;

// Each repetition gives one time per side and one ratio p / b. Odd repetitions run the bare side
// first, so whatever the earlier call leaves behind does not always favour one side. With 41
// repetitions, 21 start with the plug-in and 20 with the bare side.
Pair SideBySide(int repetitions, const std::function<bool()>& plugin, const std::function<bool()>& bare,
                const std::function<void()>& preparePlugin = [] {},
                const std::function<void()>& prepareBare = [] {}) {
    std::vector<double> pluginTimes, bareTimes, ratios, pluginCpu, bareCpu;
    double cpu = 0;
    // Times one call. A failed call is counted and tried again, and a third failure in a row ends
    // the program, so every returned time is that of a call that succeeded.
    auto time = [&cpu](const std::function<bool()>& work) {
        for (int attempt = 0;; ++attempt) {
            const double cpuStart = ThreadCpuMilliseconds();
            const double start = NowMilliseconds();
            const bool done = work();
            const double took = NowMilliseconds() - start;
            // Set on every attempt, so after a retry it holds only the successful attempt's
            // processor time, matching `took`.
            cpu = ThreadCpuMilliseconds() - cpuStart;
            if (done) return took;
            ++failedCalls;
            std::fprintf(stderr, "   a measured call failed; measuring it again\n");
            if (attempt == 2) {
                std::fprintf(stderr, "quarn_bench: the call fails every time\n");
                std::exit(1);
            }
        }
    };
    for (int i = 0; i < repetitions; ++i) {
        double p = 0, b = 0;
        double pc = 0, bc = 0;
        // On even i the plug-in goes first and on odd i the bare side; each prepare step runs just
        // before its own side, outside the timing.
        if (i % 2 == 0) {
            preparePlugin();
            p = time(plugin);
            pc = cpu;
            prepareBare();
            b = time(bare);
            bc = cpu;
        } else {
            prepareBare();
            b = time(bare);
            bc = cpu;
            preparePlugin();
            p = time(plugin);
            pc = cpu;
        }
        pluginCpu.push_back(pc);
        bareCpu.push_back(bc);
        pluginTimes.push_back(p);
        bareTimes.push_back(b);
        ratios.push_back(p / b);
    }
    return {Summarise(pluginTimes), Summarise(bareTimes), Summarise(ratios), Summarise(pluginCpu),
            Summarise(bareCpu)};
}

// A check before the measurements, tried up to three times like a measured
// call.
bool Eventually(const std::function<bool()>& work) {
    // Unlike SideBySide's timing, the third failure returns false instead of exiting, so the
    // caller can Fail with its own message; each failed attempt adds to failedCalls.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (work()) return true;
        ++failedCalls;
    }
    return false;
}

// A missed target is printed in bold in the Markdown table.
std::string Verdict(bool met) { return met ? "met" : "**missed**"; }

// "1.012 / 1.090 | met": the median ratio and its 90th percentile, and the
// verdict on the median.
// "12 / 3": the median processor time of the measuring thread, plug-in and
// bare.
std::string CpuCells(const Pair& pair) {
    return FormatNumber(pair.pluginCpu.median, 0) + " / " + FormatNumber(pair.bareCpu.median, 0);
}

// Gives two table cells, ratio and verdict, separated by " | ". The verdict follows the median
// alone, so 1.049 is met and 1.051 missed.
std::string RatioCells(const Pair& pair) {
    return FormatNumber(pair.ratios.median, 3) + " / " + FormatNumber(pair.ratios.p90, 3) + " | " +
           Verdict(pair.ratio() <= kTarget);
}

// Everything before the last backslash; Memory uses it to put the double's folder beside the
// plug-in copy's folder.
std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

// Builds the report in out_ one section at a time. It holds references to the options, the plug-in
// host and the bare tool, which Main keeps alive for its whole lifetime.
class Benchmark {
public:
    Benchmark(const Options& options, PluginHost& plugin, BareTool& bare)
        : options_(options), plugin_(plugin), bare_(bare) {}

    // The heading comes from --title, then every section in table order, or only the one --only
    // names. An --only name matching no section runs none and leaves only the heading and the
    // closing lines.
    std::string Run() {
        out_ = "## " + options_.title + "\n\n";
        const struct {
            const char* name;
            void (Benchmark::*measure)();
        } sections[] = {{"listing", &Benchmark::Listing}, {"open", &Benchmark::Open},
                        {"retrieval", &Benchmark::Retrieval},
                        {"session", &Benchmark::Session}, {"narrow", &Benchmark::NarrowAgainstWide},
                        {"parsing", &Benchmark::Parsing}, {"memory", &Benchmark::Memory},
                        {"solid", &Benchmark::Solid}, {"matching", &Benchmark::Matching}};
        for (const auto& section : sections) {
            if (options_.only.empty() || options_.only == section.name) (this->*section.measure)();
            // What is measured so far survives a run that ends early.
            test::WriteFileBytes(options_.output, out_);
        }
        // These closing lines come after the loop, so the early saves lack them; Main's final
        // write includes them.
        Line("Side-by-side repetitions, alternating which side goes first: " + std::to_string(RatioRepetitions()) +
             " per listing, open and retrieval row, " + std::to_string(LongRepetitions()) +
             " per 50,000-entry row, " + std::to_string(SessionRepetitions()) + " per session.\n");
        Line("Calls that failed and were measured again: " + std::to_string(failedCalls) + ".\n");
        return out_;
    }

private:
    std::wstring Archive(const std::wstring& name) const { return options_.cache + L"\\" + name; }
    // --quick picks the smaller count.
    int Repetitions(int full, int quick) const { return options_.quick ? quick : full; }
    // A tool run's time wanders by a third from one run to the next, and a
    // quarter of Wine's process starts take 30 to 45 ms longer: a ratio's
    // median settles within a percent or two only over some forty
    // alternating pairs (fifteen left verdicts at 1.02 to 1.08 changing from
    // run to run).
    int RatioRepetitions() const {
        // --repetitions, when positive, overrides both the full and the quick count; 0 or a
        // non-number keeps 41, or 3 with --quick.
        return options_.repetitions > 0 ? options_.repetitions : Repetitions(41, 3);
    }
    // Half, rounded up, but at least three: 41 gives 21, 4 gives 3, 3 gives 3.
    int LongRepetitions() const { return std::max(3, (RatioRepetitions() + 1) / 2); }
    int SessionRepetitions() const { return Repetitions(3, 1); }

    void Line(const std::string& text) { out_ += text + "\n"; }

    void Listing() {
        Line("### Listing: `GetArchiveInfoW` against the bare runs (one verbose, one name listing)\n");
        Line("Times and ratios: median / 90th percentile. Own processor ms: the measuring thread's processor time "
             "(the plug-in's work, or the bare column's, without the tool's), median, plug-in / bare.\n");
        Line("| archive | entries | plug-in ms | bare ms | ratio | target " + kTargetText +
             " | own processor ms | plug-in µs per entry |");
        Line("| --- | ---: | ---: | ---: | ---: | --- | ---: | ---: |");
        const std::vector<int> sizes = options_.quick ? std::vector<int>{100, 1000, 10000}
                                                      : std::vector<int>{100, 1000, 10000, 50000};
        // Rows of the per-entry growth table, one per format, made at the largest size and printed
        // after the main table.
        std::vector<std::string> linearity;
        for (const wchar_t* format : {L"7z", L"zip", L"tar.gz"}) {
            // Reset for each format; while it stays 0, that format gets no growth row.
            double perEntryAt1000 = 0;
            for (int entries : sizes) {
                const std::wstring archive = Archive(L"listing-" + std::to_wstring(entries) + L"." + format);
                Progress("listing " + test::Utf8(archive));
                // Before timing, both sides must answer once within three tries: the plug-in with
                // exactly `entries` records, and the bare runs with success.
                if (!Eventually([&] { return plugin_.List(archive) == entries && bare_.List(archive); })) {
                    Fail("cannot list " + test::Utf8(archive));
                }
                const int repetitions = entries >= 50000 ? LongRepetitions() : RatioRepetitions();
                Pair pair = SideBySide(
                    repetitions, [&] { return plugin_.List(archive) == entries; }, [&] { return bare_.List(archive); });
                // Microseconds per entry from the median milliseconds: 120 ms over 10,000 entries
                // gives 12 µs.
                const double perEntry = pair.plugin.median * 1000.0 / entries;
                if (entries == 1000) perEntryAt1000 = perEntry;
                // At the largest size, growth compares the per-entry time with that at 1,000
                // entries: 14 µs against 10 µs gives 1.4, which meets the 1.5 target.
                if (entries == sizes.back() && perEntryAt1000 > 0) {
                    const double growth = perEntry / perEntryAt1000;
                    linearity.push_back("| " + test::Utf8(format) + " | " + FormatNumber(perEntryAt1000, 2) + " | " +
                                        FormatNumber(perEntry, 2) + " | " + FormatNumber(growth, 2) + " | " +
                                        Verdict(growth <= 1.5) + " |");
                }
                // Rows below 1,000 entries print their ratio without a verdict ("–"); only rows of
                // 1,000 and more are judged.
                Line("| " + test::Utf8(format) + " | " + std::to_string(entries) + " | " + FormatSummary(pair.plugin) +
                     " | " + FormatSummary(pair.bare) + " | " +
                     (entries >= 1000 ? RatioCells(pair)
                                      : FormatNumber(pair.ratios.median, 3) + " / " +
                                            FormatNumber(pair.ratios.p90, 3) + " | –") +
                     " | " + CpuCells(pair) + " | " + FormatNumber(perEntry, 2) + " |");
            }
        }
        Line("\nTime per entry at " + std::to_string(sizes.back()) + " entries against 1,000 (target ≤ 1.5):\n");
        Line("| archive | µs per entry at 1,000 | µs per entry at " + std::to_string(sizes.back()) +
             " | growth | verdict |");
        Line("| --- | ---: | ---: | ---: | --- |");
        for (const std::string& row : linearity) Line(row);
        Line("");
    }

    // What a viewer does to open an archive: ask whether the plug-in serves
    // it, then for its listing. The bare tool needs the same two runs as
    // for a listing.
    void Open() {
        Line("### Open: `IsSupportedW` then `GetArchiveInfoW` against the bare runs (one verbose, one name "
             "listing)\n");
        Line("| archive | entries | plug-in ms | bare ms | ratio | target " + kTargetText + " | own processor ms |");
        Line("| --- | ---: | ---: | ---: | ---: | --- | ---: |");
        const std::vector<int> sizes = options_.quick ? std::vector<int>{1000, 10000}
                                                      : std::vector<int>{1000, 10000, 50000};
        for (const wchar_t* format : {L"7z", L"zip", L"tar.gz"}) {
            for (int entries : sizes) {
                const std::wstring archive = Archive(L"listing-" + std::to_wstring(entries) + L"." + format);
                Progress("open " + test::Utf8(archive));
                // The plug-in side succeeds only when IsSupportedW answers 1 and the listing has
                // exactly `entries` records.
                Pair pair = SideBySide(
                    entries >= 50000 ? LongRepetitions() : RatioRepetitions(),
                    [&] { return plugin_.IsSupported(archive) && plugin_.List(archive) == entries; },
                    [&] { return bare_.List(archive); });
                Line("| " + test::Utf8(format) + " | " + std::to_string(entries) + " | " + FormatSummary(pair.plugin) +
                     " | " + FormatSummary(pair.bare) + " | " + RatioCells(pair) + " | " + CpuCells(pair) + " |");
            }
        }
        Line("");
    }

    void Retrieval() {
        const int entries = options_.quick ? 1000 : 10000;
        Line("### Retrieval: `GetFileW` into memory right after a listing, against one bare extraction\n");
        Line("| archive | entry | plug-in ms | bare ms | ratio | target " + kTargetText + " |");
        Line("| --- | --- | ---: | ---: | ---: | --- |");
        for (const wchar_t* format : {L"7z", L"zip", L"tar.gz"}) {
            const std::wstring archive = Archive(L"listing-" + std::to_wstring(entries) + L"." + format);
            Progress("retrieval " + test::Utf8(archive));
            // The bare name listing gives the member names by position, so both sides can be asked
            // for the same entry.
            const std::vector<std::wstring> files = bare_.FileNames(archive);
            // A different count would make the positions and the names disagree, so the run stops.
            if (files.size() != static_cast<size_t>(entries)) Fail("unexpected listing of " + test::Utf8(archive));
            const struct {
                const char* name;
                uint32_t position;
            } places[] = {{"first", 0}, {"middle", static_cast<uint32_t>(entries / 2)},
                          {"last", static_cast<uint32_t>(entries - 1)}};
            for (const auto& place : places) {
                // Before timing, both sides must deliver the same non-empty bytes for this entry.
                CheckSameBytes(archive, place.position, files[place.position]);
                Pair pair = SideBySide(
                    RatioRepetitions(), [&] { return plugin_.Retrieve(archive, place.position); },
                    [&] { return bare_.Extract(archive, files[place.position]); },
                    // Both right after their listing: the tool's last run
                    // may still be winding down.
                    [&] { plugin_.List(archive); }, [&] { bare_.List(archive); });
                // Two decimals, as these times are short.
                Line("| " + test::Utf8(format) + " | " + place.name + " | " + FormatSummary(pair.plugin, 2) + " | " +
                     FormatSummary(pair.bare, 2) + " | " + RatioCells(pair) + " |");
            }
        }
        Line("");
    }

    void Session() {
        Line("### Viewer session: `IsSupportedW`, `GetArchiveInfoW`, `GetFileW` of all 100 pages, against the bare "
             "runs (one verbose and one name listing, one extraction per page)\n");
        Line("| archive | plug-in ms | bare ms | ratio | target " + kTargetText + " |");
        Line("| --- | ---: | ---: | ---: | --- |");
        for (const wchar_t* format : {L"7z", L"zip"}) {
            const std::wstring archive = Archive(std::wstring(L"images.") + format);
            Progress("session " + test::Utf8(archive));
            const std::vector<std::wstring> files = bare_.FileNames(archive);
            // Each images archive must hold exactly 100 files, the pages the session retrieves at
            // positions 0 to 99.
            if (files.size() != 100) Fail("unexpected listing of " + test::Utf8(archive));
            // Only the last page's bytes are compared before timing.
            CheckSameBytes(archive, 99, files[99]);
            // The session fails at the first call that fails, and SideBySide then measures it
            // again from the start.
            auto pluginSession = [&] {
                if (!plugin_.IsSupported(archive) || plugin_.List(archive) != 100) return false;
                for (uint32_t page = 0; page < 100; ++page) {
                    if (!plugin_.Retrieve(archive, page)) return false;
                }
                return true;
            };
            auto bareSession = [&] {
                if (!bare_.List(archive)) return false;
                for (const std::wstring& file : files) {
                    if (!bare_.Extract(archive, file)) return false;
                }
                return true;
            };
            // A session is itself a hundred and two runs on each side: a few
            // repetitions settle its ratio.
            Pair pair = SideBySide(SessionRepetitions(), pluginSession, bareSession);
            Line("| " + test::Utf8(format) + " | " + FormatSummary(pair.plugin, 0) + " | " +
                 FormatSummary(pair.bare, 0) + " | " + RatioCells(pair) + " |");
        }
        Line("");
    }

    void NarrowAgainstWide() {
        const int entries = options_.quick ? 1000 : 10000;
        Line("### Text conversion: `GetArchiveInfo` (narrow) against `GetArchiveInfoW`\n");
        Line("| archive | entries | narrow ms | wide ms | ratio | target ≤ 1.05 |");
        Line("| --- | ---: | ---: | ---: | ---: | --- |");
        for (const wchar_t* format : {L"7z", L"zip"}) {
            const std::wstring archive = Archive(L"listing-" + std::to_wstring(entries) + L"." + format);
            Progress("narrow and wide " + test::Utf8(archive));
            // Narrow takes the plug-in column and wide the bare one, so the ratio is narrow /
            // wide. The counts are fixed at 5 and 3 and are not changed by --repetitions.
            Pair pair = SideBySide(
                Repetitions(5, 3), [&] { return plugin_.ListNarrow(archive) == entries; },
                [&] { return plugin_.List(archive) == entries; });
            Line("| " + test::Utf8(format) + " | " + std::to_string(entries) + " | " + FormatSummary(pair.plugin) +
                 " | " + FormatSummary(pair.bare) + " | " + FormatNumber(pair.ratio(), 3) + " | " +
                 Verdict(pair.ratio() <= 1.05) + " |");
        }
        Line("");
    }

    void Parsing() {
        // A million generated entries, or 100,000 with --quick.
        const uint32_t entries = options_.quick ? 100000 : 1000000;
        Progress("parsing " + std::to_string(entries) + " prepared entries");
        const ParseResult parse = MeasureParsing(entries, Repetitions(3, 2));
        if (!parse.ok) Fail("parsing failed: " + parse.error);
        Line("### Parsing prepared captures, no tool run\n");
        Line("| what | figure | target | verdict |");
        Line("| --- | ---: | --- | --- |");
        // From the median of both passes: 1,000,000 pairs in 400 ms gives 2.5 million per second,
        // which meets the target.
        const double pairsPerSecond = entries / (parse.total.median / 1000.0);
        Line("| parsing " + std::to_string(entries) + " line pairs, both passes, ms | " +
             FormatSummary(parse.total, 0) + " | | |");
        Line("| … first pass (count), ms | " + FormatSummary(parse.count, 0) + " | | |");
        Line("| … second pass (fill), ms | " + FormatSummary(parse.fill, 0) + " | | |");
        Line("| … processor time of both passes, ms | " + FormatSummary(parse.cpu, 0) + " | | |");
        Line("| line pairs per second (median) | " + FormatNumber(pairsPerSecond / 1e6, 2) + " million | ≥ 2 million | " +
             Verdict(pairsPerSecond >= 2e6) + " |");
        // The same rate over processor time instead of wall-clock time, with no target.
        const double pairsPerCpuSecond = entries / (parse.cpu.median / 1000.0);
        Line("| line pairs per second of processor time (median) | " + FormatNumber(pairsPerCpuSecond / 1e6, 2) +
             " million | | |");
        Line("");
    }

    void Matching() {
        constexpr uint32_t kEntries = 50000;
        Progress("matching one pattern against " + std::to_string(kEntries) + " cached name lines");
        Line("### Which members an extraction pattern reaches, over " + std::to_string(kEntries) +
             " cached name lines, no tool run\n");
        Line("| names | ms | processor time each, ms | target | verdict |");
        Line("| --- | ---: | ---: | --- | --- |");
        // Once with plain names and once with every folder name printed as "?", each judged by its
        // median against 5 ms.
        for (const bool unprintable : {false, true}) {
            const MatchResult match = MeasureMatching(kEntries, unprintable, Repetitions(50, 10));
            if (!match.ok) Fail("matching failed: " + match.error);
            Line(std::string("| ") + (unprintable ? "printed with \"?\"" : "plain") + " | " +
                 FormatSummary(match.time, 2) + " | " + FormatNumber(match.cpuEach, 2) + " | ≤ 5 | " +
                 Verdict(match.time.median <= 5) + " |");
        }
        Line("");
    }

    void Memory() {
        Line("### Memory of the host\n");
        Line("| what | figure | target | verdict |");
        Line("| --- | ---: | --- | --- |");
        const int listed = options_.quick ? 10000 : 50000;
        const int repeats = options_.quick ? 100 : 1000;
        Progress("memory while listing " + std::to_string(listed) + " entries");
        // The first child lists only the large archive; the empty path and 0 leave out the
        // repeated part.
        const MemoryResult peak = MeasureMemoryInChild(
            plugin_.copy(), Archive(L"listing-" + std::to_wstring(listed) + L".7z"), L"", 0);
        if (!peak.ok) Fail("memory measurement failed: " + peak.error);
        // The repeated listings only look for what stays behind, so the
        // quickest tool there is does: the tests' double playing back
        // prepared listings.
        Progress(std::to_string(repeats) + " repeated listings");
        // The double's setup goes into the plug-in copy's folder name with "-double" added, such
        // as ...\quarn-bench\plugin-double.
        const RepeatSetup setup = PrepareRepeatedListings(FolderOf(plugin_.copy()) + L"-double", plugin_.copy());
        if (!setup.ok) Fail("cannot set up the repeated listings");
        // The second child does only the repeated listings, against the double.
        const MemoryResult growth = MeasureMemoryInChild(setup.pluginCopy, L"", setup.archive, repeats);
        if (!growth.ok) Fail("memory measurement failed: " + growth.error);
        // The report joins the first child's block and peak figures with the second child's growth
        // figures.
        MemoryResult memory = peak;
        memory.growthBytes = growth.growthBytes;
        memory.handleGrowth = growth.handleGrowth;
        const double mib = 1024.0 * 1024.0;
        // A 20 MiB block allows 2 × 20 + 4 = 44 MiB of peak extra memory.
        const double allowed = 2.0 * memory.blockBytes + 4 * mib;
        Line("| listing block of " + std::to_string(listed) + " entries, MiB | " + FormatNumber(memory.blockBytes / mib, 1) +
             " | | |");
        Line("| peak extra private memory while listing them, MiB | " + FormatNumber(memory.peakExtraBytes / mib, 1) +
             " | ≤ 2 × block + 4 MiB = " + FormatNumber(allowed / mib, 1) + " | " +
             Verdict(memory.peakExtraBytes <= allowed) + " |");
        // Growth of up to 64 KiB still counts as none, while the handle count must not grow at
        // all.
        Line("| private memory growth over " + std::to_string(repeats) + " repeated listings, KiB | " +
             FormatNumber(memory.growthBytes / 1024.0, 0) + " | none | " + Verdict(memory.growthBytes <= 64 * 1024) +
             " |");
        Line("| handle count growth over them | " + std::to_string(memory.handleGrowth) + " | none | " +
             Verdict(memory.handleGrowth <= 0) + " |");
        Line("");
    }

    void Solid() {
        // Left out entirely under --quick, so the quick report has no solid table.
        if (options_.quick) return;
        Line("### Solid archives of about 200 MB: `GetFileW` into memory after a listing (measurement only)\n");
        Line("| archive | first ms | middle ms | last ms |");
        Line("| --- | ---: | ---: | ---: |");
        for (const wchar_t* name : {L"solid.7z", L"solid.tar.gz"}) {
            const std::wstring archive = Archive(name);
            Progress("solid " + test::Utf8(archive));
            const int64_t entries = plugin_.List(archive);
            // Both an empty listing and a failed one (−1) stop the run.
            if (entries <= 0) Fail("cannot list " + test::Utf8(archive));
            std::string row = "| " + test::Utf8(name) + " |";
            // First, middle and last: 0, 500 and 999 for 1,000 entries.
            for (uint32_t position : {0u, static_cast<uint32_t>(entries / 2), static_cast<uint32_t>(entries - 1)}) {
                std::vector<double> times;
                int failed = 0;
                for (int i = 0; i < 3; ++i) {
                    // Each retrieval follows a fresh, untimed listing.
                    plugin_.List(archive);
                    const double start = NowMilliseconds();
                    const int code = plugin_.RetrieveCode(archive, position);
                    // Keeps the last nonzero code of the three tries, shown after the times.
                    if (code != 0) failed = code;
                    times.push_back(NowMilliseconds() - start);
                }
                // A measurement only: an entry the tool cannot deliver is
                // reported as such, with the time it took to fail.
                row += " " + FormatSummary(Summarise(times), 0) +
                       (failed != 0 ? " (fails: " + std::to_string(failed) + ")" : std::string()) + " |";
            }
            Line(row);
        }
        Line("");
    }

    // The plug-in and the bare tool deliver the same bytes for the entry.
    void CheckSameBytes(const std::wstring& archive, uint32_t position, const std::wstring& member) {
        std::string fromPlugin, fromTool;
        // Each attempt lists first, as a viewer retrieves only after a listing.
        const bool delivered = Eventually([&] {
            plugin_.List(archive);
            return plugin_.Retrieve(archive, position, &fromPlugin) && bare_.Extract(archive, member, &fromTool);
        });
        // An empty entry fails as well, so two empty deliveries do not count as a match.
        if (!delivered || fromPlugin != fromTool || fromPlugin.empty()) {
            Fail("entry " + std::to_string(position) + " of " + test::Utf8(archive) + " differs");
        }
    }

    // Exits with code 1. The output file then holds the sections Run had finished and saved.
    [[noreturn]] void Fail(const std::string& message) {
        std::fprintf(stderr, "quarn_bench: %s\n", message.c_str());
        std::exit(1);
    }

    const Options& options_;
    PluginHost& plugin_;
    BareTool& bare_;
    // The Markdown text built so far.
    std::string out_;
};

bool ReadOptions(int argc, wchar_t** argv, Options& options) {
    // Every option except --quick takes the next argument as its value. A missing value or an
    // unknown name returns false, and Main prints the usage text.
    for (int i = 1; i < argc; ++i) {
        const std::wstring name = argv[i];
        if (name == L"--quick") {
            options.quick = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const std::wstring value = argv[++i];
        if (name == L"--cache") options.cache = value;
        else if (name == L"--plugin") options.plugin = value;
        else if (name == L"--tools") options.tools = value;
        else if (name == L"--output") options.output = value;
        else if (name == L"--title") options.title = test::Utf8(value);
        else if (name == L"--only") options.only = test::Utf8(value);
        else if (name == L"--repetitions") options.repetitions = _wtoi(value.c_str());
        else return false;
    }
    // --title may be left out, which gives the heading "## " with no text.
    return !options.cache.empty() && !options.plugin.empty() && !options.tools.empty() && !options.output.empty();
}

// A fixed name under the temporary path, since GetTempPathW's answer ends in a backslash; Main
// empties it at the start and removes it at the end.
std::wstring TemporaryFolder() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"quarn-bench";
}

int Main(int argc, wchar_t** argv) {
    // The child started by MeasureMemoryInChild takes this path before any option is read.
    if (argc >= 2 && std::wstring(argv[1]) == L"--memory-child") return RunMemoryChild(argc, argv);
    Options options;
    if (!ReadOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: quarn_bench --cache DIR --plugin FILE --tools DIR --output FILE --title TEXT "
                             "[--quick] [--only SECTION] [--repetitions N]\n");
        return 2;
    }
    const std::wstring folder = TemporaryFolder();
    // Clears anything already under the folder, then creates it anew.
    test::RemoveTreeForTest(folder);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    std::string section;
    {
        // The scope ends the host and the bare tool, freeing the DLL, before the folder tree is
        // removed.
        PluginHost plugin(options.plugin, folder + L"\\plugin", options.tools);
        if (!plugin.ready()) {
            std::fprintf(stderr, "quarn_bench: cannot load %s\n", test::Utf8(options.plugin).c_str());
            return 1;
        }
        BareTool bare(options.tools + L"\\tar.exe", folder + L"\\bare");
        section = Benchmark(options, plugin, bare).Run();
    }
    test::RemoveTreeForTest(folder);
    // Written once more, now with the closing lines Run added after its last save.
    test::WriteFileBytes(options.output, section);
    std::fputs(section.c_str(), stdout);
    return 0;
}

}  // namespace
}  // namespace quarn::bench

// The wide entry point, so paths arrive as UTF-16.
int wmain(int argc, wchar_t** argv) { return quarn::bench::Main(argc, argv); }
