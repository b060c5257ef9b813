// Listings asked for at the same time, by threads of one host and by two host
// processes, through a tool that takes its time: each caller gets its own
// archive's listing, and the runs of one listing are never split by another
// caller's (every run writes the same capture files).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/child_process.h"
#include "plugin/unique_handles.h"
#include "tests/e2e/support/host_block.h"
#include "tests/e2e/support/plugin_under_test.h"
#include "tests/support/folder_contents.h"
#include "tests/support/split.h"

namespace quarn::e2e {
namespace {

// Long enough that runs of different callers would overlap without the lock.
constexpr unsigned kToolDelayMilliseconds = 100;

// The second process runs this executable again with these variables set.
constexpr wchar_t kChildArchivesVariable[] = L"QUARN_E2E_CHILD_ARCHIVES";  // paths joined by '|'
constexpr wchar_t kChildToolVariable[] = L"QUARN_E2E_CHILD_TOOL";
constexpr wchar_t kChildReadyVariable[] = L"QUARN_E2E_CHILD_READY";  // an event it sets before listing
constexpr wchar_t kChildTest[] = L"SecondProcess.ListsTheArchivesItIsGiven";

std::wstring FileNameOf(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

uint32_t SizeFor(const std::wstring& name, uint32_t k) {
    uint32_t sum = 0;
    for (wchar_t unit : name) sum = sum * 31 + unit;
    return 1 + (sum + k * 7919) % 100000;
}

// An archive's listing names the archive in every entry, so a caller handed
// another caller's capture sees it at once.
std::vector<ListedEntry> EntriesOf(const std::wstring& archiveName) {
    return {{archiveName + L"/", 0},
            {archiveName + L"/first-" + archiveName + L".bin", SizeFor(archiveName, 1)},
            {archiveName + L"/second-" + archiveName + L".bin", SizeFor(archiveName, 2)}};
}

testing::AssertionResult ListsItsOwnEntries(const std::wstring& archivePath, int result, const HostBlock& listing) {
    const std::wstring name = FileNameOf(archivePath);
    if (result != 0) return testing::AssertionFailure() << test::Utf8(name) << ": result " << result;
    const std::vector<fileInfoW> records = ListingRecords<fileInfoW>(listing);
    const std::wstring expected[] = {L"first-" + name + L".bin", L"second-" + name + L".bin"};
    if (records.size() != 2 || listing.bytes() != 3 * sizeof(fileInfoW)) {
        return testing::AssertionFailure() << test::Utf8(name) << ": " << records.size() << " records";
    }
    for (uint32_t i = 0; i < 2; ++i) {
        if (FieldText(records[i].filename) != expected[i] || records[i].filesize != SizeFor(name, i + 1) ||
            records[i].position != i) {
            return testing::AssertionFailure() << test::Utf8(name) << ": record " << i << " is "
                                               << test::Utf8(FieldText(records[i].filename)) << ", "
                                               << records[i].filesize << " bytes";
        }
    }
    return testing::AssertionSuccess();
}

// Each archive ran the tool twice, and its verbose listing (the probe, which
// the listing keeps) is directly followed by its name listing: nobody's run
// came between the two.
testing::AssertionResult RunsStayTogether(const ToolDouble& tool, const std::vector<std::wstring>& archives) {
    const std::vector<std::wstring> runs = tool.Runs();
    if (runs.size() != 2 * archives.size()) {
        return testing::AssertionFailure() << runs.size() << " runs for " << archives.size() << " archives";
    }
    for (const std::wstring& archive : archives) {
        const std::wstring names = tool.ListCommand(L"tf", archive);
        const std::wstring verbose = tool.ListCommand(L"tvf", archive);
        size_t nameRuns = 0;
        size_t verboseRuns = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
            if (runs[i] == names) ++nameRuns;
            if (runs[i] != verbose) continue;
            ++verboseRuns;
            if (i + 1 >= runs.size() || runs[i + 1] != names) {
                return testing::AssertionFailure() << "another run came between the listings of "
                                                   << test::Utf8(archive);
            }
        }
        if (nameRuns != 1 || verboseRuns != 1) {
            return testing::AssertionFailure() << test::Utf8(archive) << ": " << nameRuns << " name and "
                                               << verboseRuns << " verbose runs";
        }
    }
    return testing::AssertionSuccess();
}

// Archives named `prefix`0, `prefix`1, ..., scripted with a slow tool.
std::vector<std::wstring> SlowArchives(PluginUnderTest& plugin, const std::wstring& prefix, int count) {
    std::vector<std::wstring> paths;
    for (int i = 0; i < count; ++i) {
        const std::wstring name = prefix + std::to_wstring(i) + L".tar";
        plugin.tool().ScriptListing(name, EntriesOf(name));
        plugin.tool().ScriptDelay(name, kToolDelayMilliseconds);
        paths.push_back(plugin.WriteArchive(name));
    }
    return paths;
}

TEST(ConcurrentHosts, EightThreadsEachGetTheirOwnArchivesListing) {
    PluginUnderTest plugin;
    ASSERT_TRUE(plugin.loaded()) << plugin.error();
    const std::vector<std::wstring> archives = SlowArchives(plugin, L"thread", 8);

    UniqueHandle start(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(start.valid());
    std::vector<int> results(archives.size(), -100);
    std::vector<HostBlock> listings(archives.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < archives.size(); ++i) {
        threads.emplace_back([&, i] {
            ::WaitForSingleObject(start.get(), INFINITE);
            results[i] = plugin->GetArchiveInfoW(archives[i].c_str(), 0, 0, listings[i].out());
        });
    }
    ::SetEvent(start.get());
    for (std::thread& thread : threads) thread.join();

    for (size_t i = 0; i < archives.size(); ++i) EXPECT_TRUE(ListsItsOwnEntries(archives[i], results[i], listings[i]));
    EXPECT_TRUE(RunsStayTogether(plugin.tool(), archives));
    EXPECT_EQ(std::vector<std::wstring>{}, PluginUnderTest::WorkFolderEntries());
}

// Hosts open archives the way viewers do, IsSupportedW then GetArchiveInfoW,
// from eight threads at once: one thread's probe replaces the verbose listing
// another thread's probe kept, and listings of other archives go on
// meanwhile. Whichever listing serves, each thread gets its own archive's.
TEST(ConcurrentHosts, EightThreadsOpeningArchivesEachGetTheirOwnArchivesListing) {
    PluginUnderTest plugin;
    ASSERT_TRUE(plugin.loaded()) << plugin.error();
    const std::vector<std::wstring> archives = SlowArchives(plugin, L"opening", 8);

    UniqueHandle start(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(start.valid());
    static char header[2048];
    std::vector<int> supported(archives.size(), -100);
    std::vector<int> results(archives.size(), -100);
    std::vector<HostBlock> listings(archives.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < archives.size(); ++i) {
        threads.emplace_back([&, i] {
            ::WaitForSingleObject(start.get(), INFINITE);
            supported[i] = plugin->IsSupportedW(archives[i].c_str(), reinterpret_cast<DWORD_PTR>(header));
            results[i] = plugin->GetArchiveInfoW(archives[i].c_str(), 0, 0, listings[i].out());
        });
    }
    ::SetEvent(start.get());
    for (std::thread& thread : threads) thread.join();

    for (size_t i = 0; i < archives.size(); ++i) {
        EXPECT_EQ(1, supported[i]);
        EXPECT_TRUE(ListsItsOwnEntries(archives[i], results[i], listings[i]));
    }
    // Each archive: its probe, one name listing, and a verbose listing of its
    // own whenever its probe's was replaced before it listed.
    const std::vector<std::wstring> runs = plugin.tool().Runs();
    for (const std::wstring& archive : archives) {
        const auto verbose = std::count(runs.begin(), runs.end(), plugin.tool().ListCommand(L"tvf", archive));
        const auto names = std::count(runs.begin(), runs.end(), plugin.tool().ListCommand(L"tf", archive));
        EXPECT_TRUE(verbose == 1 || verbose == 2) << test::Utf8(archive) << ": " << verbose;
        EXPECT_EQ(1, names) << test::Utf8(archive);
    }
    EXPECT_EQ(std::vector<std::wstring>{}, PluginUnderTest::WorkFolderEntries());
}

// This executable again, running only the child's test, with its output in
// a file.
class ChildTestProcess {
public:
    explicit ChildTestProcess(const std::wstring& outputPath) {
        wchar_t self[MAX_PATH];
        if (::GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return;
        output_.reset(::CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!output_) return;
        ChildStart how;
        how.commandLine = L"\"" + std::wstring(self) + L"\" --gtest_filter=" + kChildTest;
        how.output = output_.get();
        how.error = output_.get();
        process_.Start(how);
    }
    ~ChildTestProcess() { process_.Terminate(); }
    ChildTestProcess(const ChildTestProcess&) = delete;
    ChildTestProcess& operator=(const ChildTestProcess&) = delete;

    bool started() const { return process_.started(); }
    HANDLE handle() const { return process_.handle(); }

    // The exit code once it ended; a code no test program gives when it
    // has not ended within `milliseconds` (a hung child, not a slow one).
    DWORD Wait(DWORD milliseconds) {
        DWORD code = 0xDEAD;
        if (!process_.Wait(milliseconds, &code)) code = 0xDEAD;
        output_.reset();
        return code;
    }

private:
    UniqueFile output_;
    ChildProcess process_;
};

// Both processes list at once through one tool folder and one work folder;
// `childTemp`, when given, is how the child's TEMP names that folder.
void TwoProcessesListAtOnce(PluginUnderTest& plugin, const std::optional<std::wstring>& childTemp) {
    const std::vector<std::wstring> ours = SlowArchives(plugin, L"parent", 4);
    const std::vector<std::wstring> theirs = SlowArchives(plugin, L"child", 4);

    std::wstring joined;
    for (const std::wstring& path : theirs) joined += (joined.empty() ? L"" : L"|") + path;
    const std::wstring readyName = L"quarn-e2e-child-ready-" + std::to_wstring(::GetCurrentProcessId());
    UniqueHandle ready(::CreateEventW(nullptr, TRUE, FALSE, readyName.c_str()));
    ASSERT_TRUE(ready.valid());
    ScopedEnvironmentVariable archivesVariable(kChildArchivesVariable, joined);
    ScopedEnvironmentVariable toolVariable(kChildToolVariable, plugin.tool().folder());
    ScopedEnvironmentVariable readyVariable(kChildReadyVariable, readyName);
    const std::wstring outputPath = plugin.root() + L"\\child-output.txt";
    std::optional<ChildTestProcess> child;
    {
        std::optional<ScopedEnvironmentVariable> tmp;
        std::optional<ScopedEnvironmentVariable> temp;
        if (childTemp) {
            tmp.emplace(L"TMP", *childTemp);
            temp.emplace(L"TEMP", *childTemp);
        }
        child.emplace(outputPath);
    }
    ASSERT_TRUE(child->started());

    // Start listing once the child is about to, so that both list at once.
    const HANDLE waitFor[] = {ready.get(), child->handle()};
    ::WaitForMultipleObjects(2, waitFor, FALSE, 60000);
    std::vector<int> results;
    std::vector<HostBlock> listings(ours.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        results.push_back(plugin->GetArchiveInfoW(ours[i].c_str(), 0, 0, listings[i].out()));
    }

    EXPECT_EQ(0u, child->Wait(120000)) << test::ReadFileBytes(outputPath);
    for (size_t i = 0; i < ours.size(); ++i) EXPECT_TRUE(ListsItsOwnEntries(ours[i], results[i], listings[i]));
    std::vector<std::wstring> all = ours;
    all.insert(all.end(), theirs.begin(), theirs.end());
    EXPECT_TRUE(RunsStayTogether(plugin.tool(), all)) << "the child ran too: its archives' runs are all there";
    EXPECT_EQ(std::vector<std::wstring>{}, PluginUnderTest::WorkFolderEntries());
}

TEST(ConcurrentHosts, TwoProcessesEachGetTheirOwnArchivesListings) {
    PluginUnderTest plugin;
    ASSERT_TRUE(plugin.loaded()) << plugin.error();
    TwoProcessesListAtOnce(plugin, std::nullopt);
}

// One process names the temporary folder by its long form, the other by its
// short (8.3) form: the same work folder, so the same lock.
TEST(ConcurrentHosts, TwoSpellingsOfOneTemporaryFolderShareOneLock) {
    PluginUnderTest plugin;
    ASSERT_TRUE(plugin.loaded()) << plugin.error();
    const std::wstring temp = plugin.root() + L"\\Temporary Files";
    ASSERT_TRUE(::CreateDirectoryW(temp.c_str(), nullptr));
    wchar_t shortForm[MAX_PATH];
    const DWORD units = ::GetShortPathNameW(temp.c_str(), shortForm, MAX_PATH);
    if (units == 0 || units >= MAX_PATH || temp == shortForm) {
        GTEST_SKIP() << "this volume gives " << test::Utf8(temp) << " no short name";
    }
    ScopedEnvironmentVariable tmp(L"TMP", temp);
    ScopedEnvironmentVariable tempVariable(L"TEMP", temp);
    TwoProcessesListAtOnce(plugin, std::wstring(shortForm));
}

// A host that starts a child of its own while the tool runs, handing it
// every inheritable handle it has, gives it no capture of the plug-in's:
// with the child still running, the captures are gone after the listing,
// and the next listing makes them anew.
TEST(ConcurrentHosts, AChildAnotherHostThreadStartsDuringARunHoldsNoCapture) {
    PluginUnderTest plugin;
    ASSERT_TRUE(plugin.loaded()) << plugin.error();
    const std::wstring suffix = std::to_wstring(::GetCurrentProcessId());
    const std::wstring gate = L"quarn-e2e-run-" + suffix;
    const std::wstring holderGate = L"quarn-e2e-holder-" + suffix;
    UniqueHandle running(::CreateEventW(nullptr, TRUE, FALSE, (gate + L"-running").c_str()));
    UniqueHandle go(::CreateEventW(nullptr, TRUE, FALSE, (gate + L"-go").c_str()));
    UniqueHandle holderRunning(::CreateEventW(nullptr, TRUE, FALSE, (holderGate + L"-running").c_str()));
    UniqueHandle holderGo(::CreateEventW(nullptr, TRUE, FALSE, (holderGate + L"-go").c_str()));
    ASSERT_TRUE(running && go && holderRunning && holderGo);
    plugin.tool().ScriptListing(L"album.tar", EntriesOf(L"album.tar"));
    plugin.tool().ScriptGate(L"album.tar", gate);
    const std::wstring archive = plugin.WriteArchive(L"album.tar");
    // The long-lived child: the double again, held at a gate of its own.
    plugin.tool().ScriptListing(L"holder.tar", EntriesOf(L"holder.tar"));
    plugin.tool().ScriptGate(L"holder.tar", holderGate);
    const std::wstring holderArchive = plugin.WriteArchive(L"holder.tar");

    int result = -100;
    HostBlock listing;
    std::thread lister([&] { result = plugin->GetArchiveInfoW(archive.c_str(), 0, 0, listing.out()); });
    const bool runStarted = ::WaitForSingleObject(running.get(), 60000) == WAIT_OBJECT_0;
    ChildProcess holder;
    ChildStart how;
    how.commandLine = L"\"" + plugin.tool().path() + L"\" tf \"" + holderArchive + L"\"";
    how.inheritEverything = true;
    const bool holderStarted = runStarted && holder.Start(how) &&
                               ::WaitForSingleObject(holderRunning.get(), 60000) == WAIT_OBJECT_0;
    ::SetEvent(go.get());
    lister.join();

    EXPECT_TRUE(runStarted);
    EXPECT_TRUE(holderStarted);
    EXPECT_TRUE(ListsItsOwnEntries(archive, result, listing));
    EXPECT_EQ(std::vector<std::wstring>{}, PluginUnderTest::WorkFolderEntries()) << "while the child still runs";
    HostBlock again;
    EXPECT_TRUE(ListsItsOwnEntries(archive, plugin->GetArchiveInfoW(archive.c_str(), 0, 0, again.out()), again));
    EXPECT_EQ(std::vector<std::wstring>{}, PluginUnderTest::WorkFolderEntries());

    ::SetEvent(holderGo.get());
    EXPECT_TRUE(holder.Wait(60000));
}

// The second process of TwoProcessesEachGetTheirOwnArchivesListings;
// started by name.
TEST(SecondProcess, ListsTheArchivesItIsGiven) {
    const std::optional<std::wstring> archives = EnvironmentVariable(kChildArchivesVariable);
    const std::optional<std::wstring> toolFolder = EnvironmentVariable(kChildToolVariable);
    if (!archives || !toolFolder) GTEST_SKIP() << "runs as the child of TwoProcessesEachGetTheirOwnArchivesListings";

    // The parent's work folder (inherited %TEMP%) and tool folder: the same
    // capture files, the same lock.
    PluginUnderTest::Options options;
    options.privateTemp = false;
    options.sharedToolFolder = *toolFolder;
    PluginUnderTest plugin(options);
    ASSERT_TRUE(plugin.loaded()) << plugin.error();

    if (const std::optional<std::wstring> readyName = EnvironmentVariable(kChildReadyVariable)) {
        UniqueHandle ready(::OpenEventW(EVENT_MODIFY_STATE, FALSE, readyName->c_str()));
        if (ready) ::SetEvent(ready.get());
    }
    for (const std::wstring& archive : test::Split(*archives, L'|')) {
        HostBlock listing;
        const int result = plugin->GetArchiveInfoW(archive.c_str(), 0, 0, listing.out());
        EXPECT_TRUE(ListsItsOwnEntries(archive, result, listing));
    }
}

}  // namespace
}  // namespace quarn::e2e
