// Every system call an export makes, failed in turn, kind by kind: each
// failure gives the export's defined answer (or, where the plug-in can do
// without the call, the right answer), leaves the host's variable as the
// export promises, and leaves no block, handle or file behind. A start of
// the tool that fails is tried again. The exports are linked in, so their
// settings file is the one beside this program, naming a tool folder with the
// test double.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/child_process.h"
#include "bridge/tool_run.h"
#include "bridge/kept_probe_listing.h"
#include "cache/listing_cache.h"
#include "plugin/exports.h"
#include "tests/support/built_files.h"
#include "tests/support/folder_contents.h"
#include "tests/support/system_call_probe.h"
#include "tests/support/temp_folder.h"

namespace quarn {
namespace {

// Each call starts with no listing stored: none in the cache, and no
// verbose listing kept from a probe.
void ForgetListings() {
    listingCache.Clear();
    keptProbeListing.Keep(nullptr);
}


using test::FilesBelow;
using test::SystemCall;
using test::SystemCallProbe;
using test::WindowsPathOfBuiltFile;
using test::WriteFileBytes;

std::wstring WorkFolder() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"quarn";
}

// What an export call gave: its result, and whether the host got exactly
// what a call without failures gives.
struct Answer {
    int result;
    bool asWithoutFailures;
};
using Call = std::function<Answer()>;

// The files left in the work folder that are not there because their
// deletion was failed on purpose.
std::vector<std::wstring> UnexpectedLeftovers(const SystemCallProbe& probe) {
    const std::wstring folder = WorkFolder();
    std::vector<std::wstring> failed;
    for (const std::wstring& path : probe.FailedDeletions()) {
        if (path.compare(0, folder.size() + 1, folder + L"\\") == 0) failed.push_back(path.substr(folder.size() + 1));
    }
    std::vector<std::wstring> left;
    for (const std::wstring& file : FilesBelow(folder)) {
        if (std::find(failed.begin(), failed.end(), file) == failed.end()) left.push_back(file);
    }
    return left;
}

void EmptyWorkFolder() {
    for (const std::wstring& file : FilesBelow(WorkFolder())) {
        const std::wstring path = WorkFolder() + L"\\" + file;
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(path.c_str());
    }
}

class SystemCallFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(::CopyFileW(WindowsPathOfBuiltFile(TAR_DOUBLE_EXE).c_str(), (tools / L"tar.exe").c_str(), FALSE));
        test::WriteSettingsBesideThisProgram(tools.path());
        WriteFileBytes(archive, "not read by the double, only by the head check");
        WriteFileBytes(tools / L"photos.7z.tf", "a.jpg\nsub/b.png\n");
        WriteFileBytes(tools / L"photos.7z.tvf",
                       "-rw-r--r--  0 u g 5 Jan 01  2020 a.jpg\n-rw-r--r--  0 u g 3 Dec 11 14:14 sub/b.png\n");
        WriteFileBytes(tools / L"photos.7z.xf\\sub\\b.png", "png");
        EmptyWorkFolder();
        // Once through every call, so that what the system sets up on first
        // use (and keeps) is not taken for a leak.
        ASSERT_TRUE(Supported().asWithoutFailures);
        ASSERT_TRUE(EntryIntoAFile().asWithoutFailures);
        ASSERT_TRUE(EntryIntoMemory().asWithoutFailures);
        ForgetListings();
        EmptyWorkFolder();
    }

    void TearDown() override {
        ForgetListings();
        EmptyWorkFolder();
        ::DeleteFileW(settings.c_str());
    }

    // A listing with no failure, left in the cache for a retrieval.
    void ListFirst() {
        HLOCAL listing = nullptr;
        ASSERT_EQ(0, GetArchiveInfoW(archive.c_str(), 0, 0, &listing));
        SystemCallProbe::Free(listing);
    }

public:
    // The calls walked, as a host makes them.
    Answer Supported() {
        char head[2048] = {};  // an address: the plug-in does not read it
        const int result = IsSupportedW(archive.c_str(), reinterpret_cast<DWORD_PTR>(head));
        return {result == 1 ? 0 : 6, result == 1};
    }
    Answer WideListing() {
        HLOCAL block = reinterpret_cast<HLOCAL>(0x5A5A);
        const int result = GetArchiveInfoW(archive.c_str(), 0, 0, &block);
        const bool right = result == 0 && ::LocalSize(block) == 3 * sizeof(fileInfoW) &&
                           std::wstring(static_cast<fileInfoW*>(block)[1].filename) == L"b.png";
        if (result != 0) {
            EXPECT_EQ(nullptr, block) << "a failed listing leaves the host's variable null";
        }
        SystemCallProbe::Free(block);
        return {result, right};
    }
    Answer NarrowListing() {
        const std::string narrow = test::Utf8(archive);  // an ASCII path
        HLOCAL block = reinterpret_cast<HLOCAL>(0x5A5A);
        const int result = GetArchiveInfo(narrow.c_str(), 0, 0, &block);
        const bool right = result == 0 && ::LocalSize(block) == 3 * sizeof(fileInfo) &&
                           std::string(static_cast<fileInfo*>(block)[1].filename) == "b.png";
        if (result != 0) {
            EXPECT_EQ(nullptr, block) << "a failed listing leaves the host's variable null";
        }
        SystemCallProbe::Free(block);
        return {result, right};
    }
    Answer EntryIntoMemory() {
        HLOCAL block = reinterpret_cast<HLOCAL>(0x5A5A);
        const int result = GetFileW(archive.c_str(), 1, reinterpret_cast<LPWSTR>(&block), 0x100, nullptr, 0);
        bool right = false;
        if (result == 0) {
            right = std::string(static_cast<char*>(block), ::LocalSize(block)) == "png";
            SystemCallProbe::Free(block);
        } else {
            EXPECT_EQ(reinterpret_cast<HLOCAL>(0x5A5A), block) << "the host's variable keeps its value";
        }
        return {result, right};
    }
    Answer EntryIntoAFile() {
        const std::wstring written = output / L"b.png";
        ::DeleteFileW(written.c_str());
        const int result = GetFileW(archive.c_str(), 1, const_cast<LPWSTR>(output.path().c_str()), 0, nullptr, 0);
        EXPECT_EQ(result == 0, test::Exists(written)) << "a file is written exactly when the call succeeds";
        return {result, result == 0 && test::ReadFileBytes(written) == "png"};
    }

protected:
    // Fails the 1st, 2nd, ... call of `kind` (each time `count` calls from
    // there on) until a run needs fewer calls of that kind than were failed.
    // Each failed run answers a code of `codes`, or the right answer when
    // the plug-in can do without the call; no run leaves a block, a handle or
    // a file behind, other than a file whose deletion failed. The path must
    // make at least one call of `kind`: a walk that injects nothing proves
    // nothing.
    void Walk(SystemCall kind, int count, const std::set<int>& codes, const Call& call,
              const std::function<void()>& prepare = [] {}) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(std::string(test::NameOf(kind)) + " " + std::to_string(n));
            ForgetListings();
            SystemCallProbe probe;
            prepare();
            const std::optional<size_t> handles = test::OpenHandles();
            ASSERT_TRUE(handles) << "the handle count cannot be read";
            const int before = probe.Calls(kind);
            probe.Fail(kind, n, count);
            const Answer answer = call();
            const bool failed = probe.Calls(kind) - before >= n;
            ForgetListings();
            EXPECT_EQ(0, probe.LiveBlocks());
            EXPECT_EQ(handles, test::OpenHandles()) << "every handle the call opened is closed";
            EXPECT_EQ(std::vector<std::wstring>{}, UnexpectedLeftovers(probe));
            EmptyWorkFolder();
            if (!failed) {
                EXPECT_GT(n, 1) << "the path made no call of this kind, so nothing was injected";
                EXPECT_EQ(0, answer.result);
                EXPECT_TRUE(answer.asWithoutFailures);
                return;
            }
            if (!answer.asWithoutFailures) {
                EXPECT_EQ(1u, codes.count(answer.result)) << "answered " << answer.result;
            }
            ASSERT_LT(n, 60) << "no end to the calls";
        }
    }

    // A path that makes no call of `kind`: there is nothing to fail, and the
    // test says so instead of walking over nothing.
    void ExpectNoCallOf(SystemCall kind, const Call& call, const std::function<void()>& prepare = [] {}) {
        SCOPED_TRACE(std::string("no ") + test::NameOf(kind));
        listingCache.Clear();
        SystemCallProbe probe;
        prepare();
        const int before = probe.Calls(kind);
        const Answer answer = call();
        listingCache.Clear();
        EmptyWorkFolder();
        EXPECT_EQ(0, probe.Calls(kind) - before);
        EXPECT_EQ(0, answer.result);
        EXPECT_TRUE(answer.asWithoutFailures);
    }

    // Every kind through `call`, with the codes each kind may answer: a
    // start fails once (tried again, so no code) and for good. `absent` names
    // the kinds the path makes no call of.
    void WalkEveryKind(const Call& call, const std::set<int>& fileCreationCodes, const std::set<int>& startCodes,
                       const std::function<void()>& prepare = [] {}, const std::set<SystemCall>& absent = {}) {
        const auto walk = [&](SystemCall kind, int count, const std::set<int>& codes) {
            if (absent.count(kind) != 0) {
                ExpectNoCallOf(kind, call, prepare);
            } else {
                Walk(kind, count, codes, call, prepare);
            }
        };
        walk(SystemCall::Allocation, 1, {4});
        walk(SystemCall::FileCreation, 1, fileCreationCodes);
        walk(SystemCall::FileRead, 1, {6});
        walk(SystemCall::FileWrite, 1, {9});
        walk(SystemCall::FileDeletion, 1, {});
        walk(SystemCall::ProcessStart, 1, {});
        walk(SystemCall::ProcessStart, kStartTries, startCodes);
        walk(SystemCall::Wait, 1, {6});
    }

    test::TempFolder tools;
    test::TempFolder data;
    test::TempFolder output;
    std::wstring settings = test::SettingsFileBesideThisProgram();
    std::wstring archive = data / L"photos.7z";
};

TEST_F(SystemCallFailureTest, SupportAnswersNoWhenAnyCallFails) {
    // The tool writes the captures; the plug-in itself writes no file, and
    // hands the host no block.
    WalkEveryKind([&] { return Supported(); }, {6}, {6}, [] {}, {SystemCall::Allocation, SystemCall::FileWrite});
}

TEST_F(SystemCallFailureTest, WideListing) {
    // A probe that cannot start the tool or create its capture answers "not
    // supported" (2); the listing's own failures answer 6.
    WalkEveryKind([&] { return WideListing(); }, {2, 6}, {2, 6}, [] {}, {SystemCall::FileWrite});
}

// The narrow listing runs the wide one and converts: only its allocations
// are its own.
TEST_F(SystemCallFailureTest, NarrowListing) { Walk(SystemCall::Allocation, 1, {4}, [&] { return NarrowListing(); }); }

TEST_F(SystemCallFailureTest, EntryIntoMemoryAfterTheListing) {
    // Read or not, the extracted file goes: the walk finds no file left.
    WalkEveryKind([&] { return EntryIntoMemory(); }, {6}, {6}, [&] { ListFirst(); }, {SystemCall::FileWrite});
}

TEST_F(SystemCallFailureTest, EntryIntoAFile) {
    // Listed afresh first: the listing's failures answer as they do there.
    WalkEveryKind([&] { return EntryIntoAFile(); }, {2, 6, 9}, {2, 6});
}

// A start that fails for a passing reason is tried again after a pause, and
// the host never learns of it.
TEST_F(SystemCallFailureTest, AStartThatFailsOnceIsTriedAgainAndAnswersAsUsual) {
    const struct {
        const char* what;
        Answer (SystemCallFailureTest::*call)();
        int runs;
    } cases[] = {
        {"support", &SystemCallFailureTest::Supported, 1},
        {"listing", &SystemCallFailureTest::WideListing, 2},
        {"entry", &SystemCallFailureTest::EntryIntoMemory, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetListings();
        SystemCallProbe probe;
        if (c.call == &SystemCallFailureTest::EntryIntoMemory) ListFirst();
        const int before = probe.Calls(SystemCall::ProcessStart);
        probe.Fail(SystemCall::ProcessStart, 1);
        const Answer answer = (this->*c.call)();
        EXPECT_EQ(0, answer.result);
        EXPECT_TRUE(answer.asWithoutFailures);
        EXPECT_EQ(c.runs + 1, probe.Calls(SystemCall::ProcessStart) - before);
        EXPECT_EQ(1, probe.Pauses());
        EXPECT_EQ(std::vector<std::wstring>{}, FilesBelow(WorkFolder()));
    }
}

// A start that keeps failing is given up after three tries: the answer is
// the one for a tool that cannot be started, and nothing stays behind.
TEST_F(SystemCallFailureTest, AStartThatKeepsFailingIsGivenUpAfterThreeTriesLeavingNothing) {
    const struct {
        const char* what;
        Answer (SystemCallFailureTest::*call)();
        int result;
    } cases[] = {
        {"support", &SystemCallFailureTest::Supported, 6},  // IsSupportedW answered 0
        {"listing", &SystemCallFailureTest::WideListing, 2},
        {"entry", &SystemCallFailureTest::EntryIntoMemory, 6},
        {"entry into a file", &SystemCallFailureTest::EntryIntoAFile, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetListings();
        SystemCallProbe probe;
        if (c.call == &SystemCallFailureTest::EntryIntoMemory || c.call == &SystemCallFailureTest::EntryIntoAFile) {
            ListFirst();
        }
        const int before = probe.Calls(SystemCall::ProcessStart);
        probe.Fail(SystemCall::ProcessStart, 1, 1000);
        EXPECT_EQ(c.result, (this->*c.call)().result);
        EXPECT_EQ(kStartTries, probe.Calls(SystemCall::ProcessStart) - before);
        EXPECT_EQ(kStartTries - 1, probe.Pauses());
        EXPECT_EQ(std::vector<std::wstring>{}, FilesBelow(WorkFolder()));
    }
}

// A tool that is not there cannot appear by waiting: one try, no pause.
TEST_F(SystemCallFailureTest, AMissingToolFailsAtOnce) {
    ListFirst();
    ASSERT_TRUE(::DeleteFileW((tools / L"tar.exe").c_str()));
    SystemCallProbe probe;
    EXPECT_EQ(6, EntryIntoMemory().result);
    EXPECT_EQ(1, probe.Calls(SystemCall::ProcessStart));
    EXPECT_EQ(0, probe.Pauses());
    EXPECT_EQ(std::vector<std::wstring>{}, FilesBelow(WorkFolder()));

    for (const std::wstring& missing : {tools / L"tar.exe", tools / L"gone\\tar.exe", std::wstring(L"Q:\\no\\tar.exe")}) {
        SCOPED_TRACE(test::Utf8(missing));
        SystemCallProbe calls;
        EXPECT_EQ(ToolRun::NotStarted, RunTool(missing, missing + L" tf \"x.7z\"", nullptr, nullptr));
        EXPECT_EQ(1, calls.Calls(SystemCall::ProcessStart));
        EXPECT_EQ(0, calls.Pauses());
    }
}

// How the archive's volume reads from some call on: as it is, not at all, or
// as another volume (a removable disk changed between two calls, holding a
// file of the same index, size and times at the same path).
enum class VolumeRead { AsItIs, Fails, AsAnother };
VolumeRead g_volumeRead = VolumeRead::AsItIs;

BOOL WINAPI ReadVolumeAs(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
    if (g_volumeRead == VolumeRead::Fails) {
        ::SetLastError(ERROR_NOT_READY);
        return FALSE;
    }
    if (!::GetFileInformationByHandle(file, information)) return FALSE;
    if (g_volumeRead == VolumeRead::AsAnother) information->dwVolumeSerialNumber ^= 0x5A5A5A5A;
    return TRUE;
}

class ArchiveVolume : public test::ReplacedSystemCalls {
public:
    ArchiveVolume() : ReplacedSystemCalls([](SystemCalls& calls) { calls.getFileInformation = &ReadVolumeAs; }) {
        g_volumeRead = VolumeRead::AsItIs;
    }
    ~ArchiveVolume() { g_volumeRead = VolumeRead::AsItIs; }
};

// A host asks whether the file is supported, then for its listing. The
// probe's verbose listing serves the listing only when the archive's volume
// is read, during the probe and during the listing, as the same one; any
// other reading costs runs, never a listing of another file.
TEST_F(SystemCallFailureTest, TheProbesListingServesOnlyAnArchiveReadOnTheSameVolume) {
    const struct {
        const char* what;
        VolumeRead duringProbe;
        VolumeRead duringListing;
        int listingRuns;
    } cases[] = {
        {"the same volume", VolumeRead::AsItIs, VolumeRead::AsItIs, 1},
        {"unread during the probe: nothing kept", VolumeRead::Fails, VolumeRead::AsItIs, 2},
        {"another volume: listed afresh", VolumeRead::AsItIs, VolumeRead::AsAnother, 3},
        {"unread during the listing: listed afresh", VolumeRead::AsItIs, VolumeRead::Fails, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetListings();
        SystemCallProbe probe;
        ArchiveVolume volume;
        g_volumeRead = c.duringProbe;
        ASSERT_TRUE(Supported().asWithoutFailures);
        g_volumeRead = c.duringListing;
        const int before = probe.Calls(SystemCall::ProcessStart);
        const Answer answer = WideListing();
        EXPECT_EQ(0, answer.result);
        EXPECT_TRUE(answer.asWithoutFailures);
        EXPECT_EQ(c.listingRuns, probe.Calls(SystemCall::ProcessStart) - before);
        EXPECT_EQ(0, probe.LiveBlocks());
        EXPECT_EQ(std::vector<std::wstring>{}, FilesBelow(WorkFolder()));
    }
}

}  // namespace
}  // namespace quarn
