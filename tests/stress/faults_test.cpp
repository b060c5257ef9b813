// Faults a viewer's machine throws at the plug-in, one at a time, each with
// the answer it must give: the tool ending without output or killed mid-run,
// the tool folder, the archive or the work folder going away or changing
// between calls, a capture file or the tool lock held by another process,
// a temporary folder that takes nothing, and every allocation failing in
// turn. Nothing outside the work folder may change, and nothing may be left
// in it once the call is over. The number of faults injected goes to
// faults.txt for the results table.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/child_process.h"
#include "bridge/tool_lock.h"
#include "bridge/work_directory.h"
#include "bridge/kept_probe_listing.h"
#include "cache/listing_cache.h"
#include "plugin/exports.h"
#include "plugin/unique_handles.h"
#include "tests/e2e/support/host_block.h"
#include "tests/e2e/support/host_codes.h"
#include "tests/e2e/support/plugin_under_test.h"
#include "tests/stress/load_set.h"
#include "tests/support/built_files.h"
#include "tests/support/folder_contents.h"
#include "tests/support/system_call_probe.h"
#include "tests/support/temp_folder.h"

namespace quarn::stress {
namespace {

// Each call starts with no listing stored: none in the cache, and no
// verbose listing kept from a probe.
void ForgetListings() {
    listingCache.Clear();
    keptProbeListing.Keep(nullptr);
}

using e2e::FieldText;
using e2e::HostBlock;
using e2e::ListingRecords;
using e2e::PluginUnderTest;
using e2e::ScopedEnvironmentVariable;
using e2e::ToolDouble;
using test::Exists;
using test::ReadFileBytes;
using test::Utf8;
using test::WriteFileBytes;

using e2e::kNotImplemented;
using e2e::kOutOfMemory;
using e2e::kReadError;
using e2e::kSuccess;
using e2e::kToMemory;
using e2e::kUnsupportedFormat;
using e2e::kWriteError;

const std::vector<std::wstring> kNothing;

std::atomic<int> g_faultsInjected{0};
void Injected(int faults = 1) { g_faultsInjected += faults; }

// Writes the count when the program ends.
class FaultFigures : public ::testing::Environment {
public:
    void TearDown() override {
        WriteFileBytes(test::WindowsPathOfBuiltFile(QUARN_STRESS_FIGURES) + L"\\faults.txt",
                       "faults " + std::to_string(g_faultsInjected.load()) + "\n");
    }
};
const auto* const g_figures = ::testing::AddGlobalTestEnvironment(new FaultFigures);

// Every file below `folder` with its size and last-write time, but what
// `skip` says to leave out.
using Snapshot = std::map<std::wstring, std::pair<uint64_t, uint64_t>>;
void TakeSnapshot(const std::wstring& folder, const std::wstring& prefix,
                  const std::function<bool(const std::wstring&)>& skip, Snapshot& into) {
    for (const std::wstring& name : test::NamesIn(folder)) {
        const std::wstring relative = prefix + name;
        if (skip(relative)) continue;
        const std::wstring path = folder + L"\\" + name;
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            into[relative + L"\\"] = {0, 0};
            TakeSnapshot(path, relative + L"\\", skip, into);
        } else {
            into[relative] = {(uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
                              (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime};
        }
    }
}

// The tar.exe processes started from `toolPath`.
std::vector<DWORD> ToolProcesses(const std::wstring& toolPath) {
    std::vector<DWORD> found;
    UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
        if (::lstrcmpiW(entry.szExeFile, L"tar.exe") != 0) continue;
        UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        wchar_t image[MAX_PATH];
        DWORD length = MAX_PATH;
        if (process && ::QueryFullProcessImageNameW(process.get(), 0, image, &length) &&
            ::lstrcmpiW(image, toolPath.c_str()) == 0) {
            found.push_back(entry.th32ProcessID);
        }
    }
    return found;
}

// A second process of this program that holds something until released
// (or killed): the tool lock of the work folder it inherits, or a file
// opened without sharing.
constexpr wchar_t kHoldVariable[] = L"QUARN_STRESS_HOLD";  // "lock" or the file's path
constexpr wchar_t kHeldEventVariable[] = L"QUARN_STRESS_HELD_EVENT";
constexpr wchar_t kReleaseEventVariable[] = L"QUARN_STRESS_RELEASE_EVENT";

class HoldingProcess {
public:
    explicit HoldingProcess(const std::wstring& what) {
        const std::wstring suffix = std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++count_);
        const std::wstring heldName = L"Local\\quarn-stress-held-" + suffix;
        const std::wstring releaseName = L"Local\\quarn-stress-release-" + suffix;
        held_.reset(::CreateEventW(nullptr, TRUE, FALSE, heldName.c_str()));
        release_.reset(::CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str()));
        wchar_t self[MAX_PATH];
        const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        if (!held_ || !release_ || length == 0 || length >= MAX_PATH) return;
        std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=SecondProcess.HoldsWhatItIsToldUntilReleased";
        ScopedEnvironmentVariable hold(kHoldVariable, what);
        ScopedEnvironmentVariable held(kHeldEventVariable, heldName);
        ScopedEnvironmentVariable release(kReleaseEventVariable, releaseName);
        ChildStart how;
        how.commandLine = command;
        process_.Start(how);
    }
    ~HoldingProcess() { Release(); }

    bool WaitUntilHolding() const {
        if (!process_.started()) return false;
        const HANDLE handles[] = {held_.get(), process_.handle()};
        return ::WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0;
    }

    void Release() {
        if (!process_.started()) return;
        ::SetEvent(release_.get());
        process_.Wait(INFINITE);
        process_ = ChildProcess();
    }

    // Ends it on the spot, as a crash or the task manager would.
    void Kill() {
        if (!process_.started()) return;
        process_.Terminate();
        process_ = ChildProcess();
    }

private:
    static inline int count_ = 0;
    UniqueHandle held_;
    UniqueHandle release_;
    ChildProcess process_;
};

// The part of HoldingProcess's program, which starts it by name.
TEST(SecondProcess, HoldsWhatItIsToldUntilReleased) {
    const auto what = e2e::EnvironmentVariable(kHoldVariable);
    const auto held = e2e::EnvironmentVariable(kHeldEventVariable);
    const auto release = e2e::EnvironmentVariable(kReleaseEventVariable);
    if (!what || !held || !release) GTEST_SKIP() << "runs only as the second process of a fault";
    UniqueHandle heldEvent(::OpenEventW(EVENT_MODIFY_STATE, FALSE, held->c_str()));
    UniqueHandle releaseEvent(::OpenEventW(SYNCHRONIZE, FALSE, release->c_str()));
    ASSERT_TRUE(heldEvent && releaseEvent);
    std::optional<ToolRunLock> lock;
    UniqueFile file;
    if (*what == L"lock") {
        wchar_t workDirectory[kPathUnits];
        ASSERT_TRUE(WorkDirectory(workDirectory));
        // What a run leaves in the work folder before it is killed.
        WriteFileBytes(std::wstring(workDirectory) + L"\\quarn.txt", "half a listing of another archive\r\n");
        lock.emplace(workDirectory);
    } else {
        file.reset(::CreateFileW(what->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file) << "error " << ::GetLastError();
    }
    ::SetEvent(heldEvent.get());
    ::WaitForSingleObject(releaseEvent.get(), INFINITE);
}

// The plug-in with the built tar.exe and the load set's archives, or with the
// tool double where a fault needs a scripted tool.
class Faults : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        archives_ = ReadLoadSet(LoadSetFolder(), error);
        ASSERT_FALSE(archives_.empty()) << error;
        ASSERT_TRUE(plugin.loaded()) << plugin.error();
        UseRealTool();
        before_ = Outside();
    }

    // Nothing outside the work folder changed, and nothing is left in it.
    void TearDown() override {
        EXPECT_EQ(before_, Outside()) << "something outside the work folder changed";
        EXPECT_EQ(kNothing, test::FilesBelow(PluginUnderTest::WorkFolder()));
    }

    void UseRealTool() const { plugin.WriteSettings({WindowsTarFolder(), std::wstring(L"1"), std::nullopt}); }
    void UseToolDouble() const { plugin.WriteSettings({}); }

    // Everything in the fixture's folders but the work folder and the
    // double's call log.
    Snapshot Outside() const {
        Snapshot snapshot;
        TakeSnapshot(plugin.root(), L"", [](const std::wstring& relative) {
            return relative == L"temp\\quarn" || relative == L"tool\\log.txt";
        }, snapshot);
        return snapshot;
    }
    // Takes the snapshot again after the test's own set-up.
    void Rebase() { before_ = Outside(); }
    // The fault comes now: what stands outside the work folder is to stay.
    void InjectFault() {
        Rebase();
        Injected();
    }

    const LoadArchive& Archive(const std::wstring& name) const {
        for (const LoadArchive& archive : archives_) {
            if (archive.name == name) return archive;
        }
        static const LoadArchive none;
        ADD_FAILURE() << "no " << Utf8(name) << " in the load set";
        return none;
    }

    // A copy of a load-set archive in the fixture's archive folder.
    std::wstring CopyArchive(const std::wstring& name, const std::wstring& as) const {
        const std::wstring path = plugin.ArchivePath(as);
        ::CopyFileW(Archive(name).path.c_str(), path.c_str(), FALSE);
        return path;
    }

    int List(const std::wstring& archive, std::vector<fileInfoW>* records = nullptr) const {
        HostBlock block;
        const int result = plugin->GetArchiveInfoW(archive.c_str(), 0, 0, block.out());
        if (records != nullptr) *records = ListingRecords<fileInfoW>(block);
        return result;
    }

    int Extract(const std::wstring& archive, uint32_t position, std::string& bytes) const {
        HostBlock block;
        const int result = plugin->GetFileW(archive.c_str(), position, reinterpret_cast<LPWSTR>(block.out()),
                                            kToMemory, nullptr, 0);
        bytes.assign(static_cast<const char*>(block.get()), block.bytes());
        return result;
    }

    int Supported(const std::wstring& archive) const {
        char head[2048] = {};
        return plugin->IsSupportedW(archive.c_str(), reinterpret_cast<DWORD_PTR>(head));
    }

    // The archive lists as bsdtar says and every entry comes out whole.
    void ExpectWholeAndRight(const std::wstring& path, const LoadArchive& truth) const {
        std::vector<fileInfoW> records;
        ASSERT_EQ(kSuccess, List(path, &records));
        ASSERT_EQ(truth.entries.size(), records.size());
        for (const TruthEntry& entry : truth.entries) {
            EXPECT_EQ(entry.name, FieldText(records[entry.position].filename));
            std::string bytes;
            EXPECT_EQ(kSuccess, Extract(path, entry.position, bytes)) << Utf8(entry.name);
            EXPECT_TRUE(bytes == entry.content) << Utf8(entry.name);
        }
    }

    mutable PluginUnderTest plugin;
    std::vector<LoadArchive> archives_;
    Snapshot before_;
};

TEST_F(Faults, ToolThatEndsWithoutOutput) {
    UseToolDouble();
    plugin.tool().Script(L"silent.7z", L"exit", "1");
    const std::wstring archive = plugin.WriteArchive(L"silent.7z");
    InjectFault();
    // A failed run that said nothing is an error, never an empty archive
    // (nor one cached as such for the retrieval that follows).
    HostBlock listing;
    EXPECT_EQ(kReadError, plugin->GetArchiveInfoW(archive.c_str(), 0, 0, listing.out()));
    EXPECT_EQ(nullptr, listing.get());
    std::string bytes;
    EXPECT_EQ(kReadError, Extract(archive, 0, bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST_F(Faults, ToolKilledDuringEachRunOfARetrieval) {
    const LoadArchive& truth = Archive(L"rar5_multiple_files_solid.rar");
    const std::wstring archive = CopyArchive(truth.name, L"solid.rar");
    ASSERT_EQ(kSuccess, List(archive));
    // The real tool is too quick to be caught mid-run: the double, scripted
    // with the same entries, stands in for it, and the one run to be killed
    // waits until it is.
    UseToolDouble();
    ToolDouble& tool = plugin.tool();
    tool.ScriptListing(L"solid.rar", {{L"test1.bin", 4096}, {L"test2.bin", 4096}});
    tool.ScriptMember(L"solid.rar", L"test2.bin", truth.entries[1].content);
    const wchar_t* const runs[] = {L"tf", L"tvf", L"xf"};
    Rebase();  // each kill counts as a fault of its own
    for (size_t killed = 0; killed < 3; ++killed) {
        SCOPED_TRACE(Utf8(runs[killed]) + " run killed");
        for (size_t r = 0; r < 3; ++r) ::DeleteFileW((tool.folder() + L"\\solid.rar." + runs[r] + L".delay").c_str());
        tool.Script(L"solid.rar", std::wstring(runs[killed]) + L".delay", "600000");
        tool.ClearRuns();
        // Exactly one process is killed: the delayed run, once it has begun.
        std::atomic<bool> done{false};
        std::thread killer([&] {
            bool fired = false;
            while (!done && !fired) {
                if (tool.Runs().size() == killed + 1) {
                    for (DWORD id : ToolProcesses(tool.path())) {
                        UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, id));
                        fired = process && ::TerminateProcess(process.get(), 1);
                        if (fired) break;
                    }
                }
                ::Sleep(20);
            }
            if (fired) Injected();
        });
        std::string bytes;
        const int result = Extract(archive, 1, bytes);
        done = true;
        killer.join();
        EXPECT_NE(kSuccess, result);
        EXPECT_TRUE(bytes.empty());
        // A killed listing leaves nothing to extract by: no extraction runs.
        const std::vector<std::wstring> ran = tool.Runs();
        size_t extractions = 0;
        for (const std::wstring& command : ran) {
            extractions += command.find(L" xqf ") != std::wstring::npos || command.find(L" xf ") != std::wstring::npos;
        }
        EXPECT_EQ(killed == 2 ? 1u : 0u, extractions);
    }
    for (size_t r = 0; r < 3; ++r) ::DeleteFileW((tool.folder() + L"\\solid.rar." + runs[r] + L".delay").c_str());
    std::string bytes;
    EXPECT_EQ(kSuccess, Extract(archive, 1, bytes));
    EXPECT_TRUE(bytes == truth.entries[1].content);
}

TEST_F(Faults, ToolFolderGoneBetweenTwoCalls) {
    const LoadArchive& truth = Archive(L"sample.zip");
    const std::wstring tools = plugin.root() + L"\\tools";
    const std::wstring moved = plugin.root() + L"\\tools-moved";
    ::CreateDirectoryW(tools.c_str(), nullptr);
    ASSERT_TRUE(::CopyFileW((WindowsTarFolder() + L"\\tar.exe").c_str(), (tools + L"\\tar.exe").c_str(), FALSE));
    plugin.WriteSettings({tools, std::wstring(L"1"), std::nullopt});
    ASSERT_EQ(kSuccess, List(truth.path));

    InjectFault();
    ASSERT_TRUE(::MoveFileW(tools.c_str(), moved.c_str()));
    std::string bytes;
    EXPECT_EQ(kReadError, Extract(truth.path, 1, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(0, Supported(truth.path));
    EXPECT_EQ(kUnsupportedFormat, List(truth.path));

    ASSERT_TRUE(::MoveFileW(moved.c_str(), tools.c_str()));
    ExpectWholeAndRight(truth.path, truth);
}

TEST_F(Faults, ArchiveDeletedBetweenListingAndRetrieval) {
    const LoadArchive& truth = Archive(L"sample.tar.gz");
    const std::wstring archive = CopyArchive(truth.name, L"album.tar.gz");
    ASSERT_EQ(kSuccess, List(archive));
    const std::wstring output = plugin.OutputFolder();
    ASSERT_TRUE(::DeleteFileW(archive.c_str()));
    InjectFault();
    for (uint32_t position : {0u, 5u}) {
        std::string bytes;
        EXPECT_NE(kSuccess, Extract(archive, position, bytes));
        EXPECT_TRUE(bytes.empty());
        EXPECT_NE(kSuccess, plugin->GetFileW(archive.c_str(), position, const_cast<LPWSTR>(output.c_str()), 0,
                                             nullptr, 0));
        EXPECT_EQ(kNothing, test::NamesIn(output));
    }
}

// The zip and the 7z of the same tree list it in different orders, so most
// positions name another entry after the swap.
TEST_F(Faults, ArchiveReplacedBetweenListingAndRetrieval) {
    const LoadArchive& first = Archive(L"sample.zip");
    const LoadArchive& second = Archive(L"写真集.7z");
    const std::wstring archive = CopyArchive(first.name, L"album.bin");
    std::vector<fileInfoW> listed;
    ASSERT_EQ(kSuccess, List(archive, &listed));
    ASSERT_EQ(first.entries.size(), listed.size());
    ASSERT_TRUE(::CopyFileW(second.path.c_str(), archive.c_str(), FALSE));
    const std::wstring output = plugin.OutputFolder();
    InjectFault();
    for (const TruthEntry& now : second.entries) {
        SCOPED_TRACE(Utf8(now.name) + " now at " + std::to_string(now.position) + ", listed as " +
                     Utf8(FieldText(listed[now.position].filename)));
        // The entry now at the listed position is delivered only when it is
        // the one listed there (same name, same size); any other answers a
        // read error and hands over nothing.
        const std::wstring listedName = FieldText(listed[now.position].filename);
        const bool same = now.name == listedName && now.size == listed[now.position].filesize;
        std::string bytes;
        EXPECT_EQ(same ? kSuccess : kReadError, Extract(archive, now.position, bytes));
        EXPECT_TRUE(same ? bytes == now.content : bytes.empty());
        // Into a file under the listed name: a name Windows cannot give a
        // file is refused as a write error whatever stands there; otherwise
        // that name holding the bytes of the entry of that name, whole, or a
        // read error and no file.
        const int result = plugin->GetFileW(archive.c_str(), now.position, const_cast<LPWSTR>(output.c_str()), 0,
                                            nullptr, 0);
        const std::wstring written = output + L"\\" + listedName;
        if (HasForbiddenFileNameCharacter(listedName)) {
            EXPECT_EQ(kWriteError, result);
            EXPECT_EQ(kNothing, test::NamesIn(output));
            continue;
        }
        EXPECT_EQ(same ? kSuccess : kReadError, result);
        if (same) {
            EXPECT_TRUE(ReadFileBytes(written) == now.content);
        } else {
            EXPECT_FALSE(Exists(written));
        }
        ::DeleteFileW(written.c_str());
    }
}

TEST_F(Faults, WorkFolderDeletedWhileLoaded) {
    const LoadArchive& truth = Archive(L"rar_compress_best.rar");
    ASSERT_EQ(kSuccess, List(truth.path));
    InjectFault();
    test::RemoveTreeForTest(PluginUnderTest::WorkFolder());
    ExpectWholeAndRight(truth.path, truth);
}

TEST_F(Faults, WorkFolderReplacedByAFileWhileLoaded) {
    const LoadArchive& truth = Archive(L"rar5_stored_manyfiles.rar");
    ASSERT_EQ(kSuccess, List(truth.path));
    const std::wstring work = PluginUnderTest::WorkFolder();
    test::RemoveTreeForTest(work);
    WriteFileBytes(work, "a file where the work folder was");
    InjectFault();
    std::string bytes;
    EXPECT_NE(kSuccess, Extract(truth.path, 0, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(kSuccess, List(truth.path));
    EXPECT_EQ(0, Supported(truth.path));
    EXPECT_EQ("a file where the work folder was", ReadFileBytes(work));
    plugin.Unload();
    EXPECT_EQ("a file where the work folder was", ReadFileBytes(work)) << "unload leaves the file alone";

    ::DeleteFileW(work.c_str());
    ASSERT_TRUE(plugin.Load());
    ExpectWholeAndRight(truth.path, truth);
}

TEST_F(Faults, CaptureFileHeldOpenByAnotherProcess) {
    const LoadArchive& truth = Archive(L"rar5_compressed.rar");
    for (const wchar_t* capture : {L"quarn.txt", L"quarnv.txt"}) {
        SCOPED_TRACE(Utf8(capture));
        const std::wstring path = PluginUnderTest::WorkFolder() + L"\\" + capture;
        {
            HoldingProcess holder(path);
            ASSERT_TRUE(holder.WaitUntilHolding());
            InjectFault();
            std::vector<fileInfoW> records;
            const int listed = List(truth.path, &records);
            EXPECT_NE(kSuccess, listed);
            std::string bytes;
            EXPECT_NE(kSuccess, Extract(truth.path, 0, bytes));
            EXPECT_TRUE(bytes.empty());
        }
        ::DeleteFileW(path.c_str());
        ExpectWholeAndRight(truth.path, truth);
    }
}

TEST_F(Faults, ProcessKilledWhileHoldingTheToolLock) {
    const LoadArchive& truth = Archive(L"rar5_fileattr.rar");
    HoldingProcess holder(L"lock");
    ASSERT_TRUE(holder.WaitUntilHolding());
    holder.Kill();
    InjectFault();
    // The lock it left is taken over, and its half-written capture is not
    // read as a listing.
    ExpectWholeAndRight(truth.path, truth);
}

TEST_F(Faults, TemporaryFolderThatTakesNothing) {
    const LoadArchive& truth = Archive(L"sample.zip");
    // Not a folder at all: nothing can be made in it. (Permissions would not
    // stop the root user the tests may run as.)
    const std::wstring blocked = plugin.root() + L"\\blocked";
    WriteFileBytes(blocked, "not a folder");
    InjectFault();
    {
        ScopedEnvironmentVariable tmp(L"TMP", blocked);
        ScopedEnvironmentVariable temp(L"TEMP", blocked);
        EXPECT_EQ(0, Supported(truth.path));
        EXPECT_NE(kSuccess, List(truth.path));
        std::string bytes;
        EXPECT_NE(kSuccess, Extract(truth.path, 0, bytes));
        EXPECT_TRUE(bytes.empty());
    }
    ExpectWholeAndRight(truth.path, truth);
}

// Exports linked into this program, with the tool double named in the
// settings file beside it: every local-memory allocation of each call fails
// in turn.
class AllocationFaults : public ::testing::Test {
protected:
    void SetUp() override {
        tool_ = std::make_unique<e2e::ToolDouble>(tools.path() + L"\\tool");
        ASSERT_TRUE(tool_->ready()) << tool_->error();
        test::WriteSettingsBesideThisProgram(tool_->folder());
        tool_->ScriptListing(L"photos.7z", {{L"a.jpg", 5}, {L"sub/", 0}, {L"sub/b.png", 3}});
        tool_->ScriptMember(L"photos.7z", L"sub/b.png", "png");
        WriteFileBytes(archive, "read by the double's caller only for its head");
    }

    void TearDown() override {
        ForgetListings();
        ::DeleteFileW(test::SettingsFileBesideThisProgram().c_str());
    }

    test::TempFolder tools;
    test::TempFolder data;
    std::wstring archive = data / L"photos.7z";
    std::unique_ptr<e2e::ToolDouble> tool_;
};

// One call of an export as a host makes it; `block` receives what the host
// would free, and the call answers its result code.
struct AllocatingCall {
    const char* name;
    // Whether the call allocates through the plug-in at all: one that makes
    // no allocation is shown to make none, never walked over nothing.
    bool allocates;
    std::function<int(const std::wstring& archive, const std::wstring& output, HLOCAL& block)> call;
};

std::string Narrow(const std::wstring& text) { return Utf8(text); }  // ASCII paths only

const AllocatingCall kAllocatingCalls[] = {
    {"GetArchiveInfoW", true, [](const std::wstring& a, const std::wstring&, HLOCAL& block) {
         return GetArchiveInfoW(a.c_str(), 0, 0, &block);
     }},
    {"GetArchiveInfo", true, [](const std::wstring& a, const std::wstring&, HLOCAL& block) {
         return GetArchiveInfo(Narrow(a).c_str(), 0, 0, &block);
     }},
    {"GetFileInfoW", true, [](const std::wstring& a, const std::wstring&, HLOCAL&) {
         fileInfoW record{};
         return GetFileInfoW(a.c_str(), 0, L"b.png", 0, &record);
     }},
    {"GetFileInfo", true, [](const std::wstring& a, const std::wstring&, HLOCAL&) {
         fileInfo record{};
         return GetFileInfo(Narrow(a).c_str(), 0, "b.png", 0, &record);
     }},
    {"GetFileW to memory", true, [](const std::wstring& a, const std::wstring&, HLOCAL& block) {
         return GetFileW(a.c_str(), 1, reinterpret_cast<LPWSTR>(&block), kToMemory, nullptr, 0);
     }},
    {"GetFile to memory", true, [](const std::wstring& a, const std::wstring&, HLOCAL& block) {
         return GetFile(Narrow(a).c_str(), 1, reinterpret_cast<LPSTR>(&block), kToMemory, nullptr, 0);
     }},
    {"GetFileW to a file", true, [](const std::wstring& a, const std::wstring& output, HLOCAL&) {
         return GetFileW(a.c_str(), 1, const_cast<LPWSTR>(output.c_str()), 0, nullptr, 0);
     }},
    {"GetFile to a file", true, [](const std::wstring& a, const std::wstring& output, HLOCAL&) {
         return GetFile(Narrow(a).c_str(), 1, const_cast<LPSTR>(Narrow(output).c_str()), 0, nullptr, 0);
     }},
    {"IsSupportedW", false, [](const std::wstring& a, const std::wstring&, HLOCAL&) {
         char head[2048] = {};
         return IsSupportedW(a.c_str(), reinterpret_cast<DWORD_PTR>(head)) == 1 ? kSuccess : kOutOfMemory;
     }},
};

// What a call answers and hands over: its result, the block's bytes, the
// file written.
struct CallOutcome {
    int result = -1;
    std::string block;
    std::string file;
};

// Fails the 1st, 2nd, ... allocation of each call until a run needs no more
// than were failed. A failed allocation answers 4 (IsSupportedW: 0), hands
// the host nothing, writes no file and leaves no block and no file behind;
// except the one allocation that only saves time (a listing's block made
// ready while the name listing runs), after which the call goes on and
// answers exactly what it answers with no allocation failed.
TEST_F(AllocationFaults, EveryAllocationOfEveryCallFailsInTurn) {
    test::TempFolder output;
    const auto outcome = [&](const AllocatingCall& c, HLOCAL& block) {
        CallOutcome made;
        made.result = c.call(archive, output.path(), block);
        if (block != nullptr) made.block.assign(static_cast<const char*>(block), ::LocalSize(block));
        if (Exists(output / L"b.png")) made.file = ReadFileBytes(output / L"b.png");
        return made;
    };
    for (const AllocatingCall& c : kAllocatingCalls) {
        SCOPED_TRACE(c.name);
        ForgetListings();
        ::DeleteFileW((output / L"b.png").c_str());
        HLOCAL whole = nullptr;
        const CallOutcome expected = outcome(c, whole);
        if (whole != nullptr) ::LocalFree(whole);
        ASSERT_EQ(kSuccess, expected.result);
        int goneOn = 0;
        for (int n = 1;; ++n) {
            ForgetListings();
            ::DeleteFileW((output / L"b.png").c_str());
            test::SystemCallProbe memory;
            memory.FailAllocation(n);
            HLOCAL block = nullptr;
            const CallOutcome made = outcome(c, block);
            const bool failed = memory.Allocations() >= n;
            if (block != nullptr) test::SystemCallProbe::Free(block);
            ForgetListings();
            EXPECT_EQ(0, memory.LiveBlocks()) << "allocation " << n;
            wchar_t work[kPathUnits];
            ASSERT_TRUE(WorkDirectory(work));
            EXPECT_EQ(kNothing, test::FilesBelow(work)) << "allocation " << n;
            if (!failed) {
                EXPECT_EQ(kSuccess, made.result) << "a run with no failed allocation succeeds";
                if (c.allocates) {
                    EXPECT_GT(n, 1) << "the call allocated nothing, so nothing was injected";
                } else {
                    EXPECT_EQ(0, memory.Allocations()) << "the call allocates after all: walk it";
                }
                break;
            }
            Injected();
            ASSERT_LT(n, 30) << "no end to the allocations";
            if (made.result == kSuccess && c.allocates) {
                ++goneOn;
                EXPECT_TRUE(made.block == expected.block) << "allocation " << n << ": another block";
                EXPECT_TRUE(made.file == expected.file) << "allocation " << n << ": another file";
                continue;
            }
            EXPECT_EQ(kOutOfMemory, made.result) << "allocation " << n;
            EXPECT_EQ(nullptr, block) << "allocation " << n;
            EXPECT_FALSE(Exists(output / L"b.png")) << "allocation " << n;
        }
        EXPECT_LE(goneOn, 1) << "only the block made ready ahead may fail without failing the call";
    }
}

}  // namespace
}  // namespace quarn::stress
