// tar.exe for Wine: reading what its shell leaves behind, giving up on a
// shell that never starts its script, clearing what killed runs left, and
// never handing back cut or lost output as bsdtar's success.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "plugin/unique_handles.h"
#include "tests/support/built_files.h"
#include "tests/support/temp_folder.h"
#include "tools/common/whole_file.h"
#include "tools/wine-tar/hand_back.h"
#include "tools/wine-tar/shell_run.h"
#include "tools/wine-tar/shell_script.h"
#include "tools/wine-tar/work_files.h"

namespace quarn {
namespace {

using test::Exists;
using test::TempFolder;
using test::WriteFileBytes;

// ---------------------------------------------------------------- what the shell writes

TEST(ShellFiles, ProcessIdsAreReadWholeOnceTheirLineEnds) {
    // ParseProcessId accepts only decimal digits closed by "\n" or "\r\n" whose value fits in 32
    // bits and is not 0. A number with no line end yet is refused as still being written.
    const struct {
        const char* text;
        bool read;
        uint32_t pid;
    } cases[] = {
        {"4242\n", true, 4242},
        {"99999\n", true, 99999},
        {"123456\n", true, 123456},    // above the old cut at 100000
        {"2000000\n", true, 2000000},  // seven digits: pid_max up to 4194304
        {"4194304\r\n", true, 4194304},
        {"4294967295\n", true, 4294967295u},
        {"4294967296\n", false, 0},  // beyond 32 bits
        {"2000", false, 0},          // being written: no line end yet
        {"", false, 0},
        {"\n", false, 0},
        {"0\n", false, 0},
        {"-12\n", false, 0},
        {"12a\n", false, 0},
    };
    // pid is checked only for accepted text; what a refused case leaves in it does not matter.
    for (const auto& c : cases) {
        uint32_t pid = 0;
        EXPECT_EQ(c.read, ParseProcessId(c.text, pid)) << '"' << c.text << '"';
        if (c.read) {
            EXPECT_EQ(c.pid, pid) << c.text;
        }
    }
}

// The state letter is the one after the last ") ", since the name in parentheses may itself hold
// ") ": in "1234 (a) Z b) S 1" it is S. Only Z and X count as ended, and a line with no state does
// not.
TEST(ShellFiles, AZombieShellHasEnded) {
    const struct {
        const char* stat;
        bool ended;
    } cases[] = {
        {"1234 (sh) S 1 1234 1234 0 -1", false},
        {"1234 (sh) R 1 1234", false},
        {"1234 (sh) D 1 1234", false},
        {"1234 (sh) Z 1 1234 1234 0 -1", true},
        {"1234 (sh) X 1", true},
        {"1234 (a) Z b) S 1", false},  // a name holding ") "
        {"1234 (a) S b) Z 1", true},
        {"", false},
        {"1234 (sh)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.ended, HasEndedByStat(c.stat)) << c.stat;
}

// Empty or unreadable text gives 1, so a lost exit code never reads as success.
TEST(ShellFiles, ExitCodesAreThoseOfTheShell) {
    const struct {
        const char* text;
        int code;
    } cases[] = {{"0\n", 0}, {"1\n", 1}, {"2\n", 2}, {"255\n", 255}, {"", 1}, {"x\n", 1}};
    for (const auto& c : cases) EXPECT_EQ(c.code, ParseExitCode(c.text)) << '"' << c.text << '"';
}

// ---------------------------------------------------------------- the shell run

TEST(ShellRun, TellsAFinishedShellFromOneThatDiedOrNeverStarted) {
    const struct {
        const char* what;
        const char* script;  // {pid} stands for the run's own id file
        DWORD patienceMs;  // short only where no id ever comes
        ShellOutcome outcome;
    } cases[] = {
        {"bsdtar ran", "bsdtar", kProcessIdPatienceMs, ShellOutcome::Finished},
        {"killed after writing its id", "echo $$ >{pid}\nkill -9 $$\n", kProcessIdPatienceMs,
         ShellOutcome::EndedEarly},
        {"no script to run", nullptr, 300, ShellOutcome::NoProcessId},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets fresh work files. ForScript gives the paths in the form written into the
        // script, as the id file path is below.
        WorkFiles files;
        ASSERT_TRUE(files.Create());
        const ScriptFiles own = files.ForScript();
        // With the script deleted the shell never writes an id, and the short patience makes
        // RunShellScript give up with NoProcessId.
        if (c.script == nullptr) {
            ::DeleteFileW(files.Script().c_str());
        } else if (std::string(c.script) == "bsdtar") {
            // A real script running "bsdtar --version": it must finish with exit code 0 and print
            // a line holding "bsdtar".
            ASSERT_TRUE(WriteWholeFile(files.Script(), BuildShellScript({"--version"}, own)));
        } else {
            std::string script = c.script;
            // "{pid}" is five characters long and the quoted id file path takes its place. The
            // shell writes its id, then kills itself without writing an exit code, which
            // RunShellScript must report as EndedEarly.
            script.replace(script.find("{pid}"), 5, QuoteForShell(own.pid));
            ASSERT_TRUE(WriteWholeFile(files.Script(), script));
        }
        int exitCode = -1;
        EXPECT_EQ(c.outcome, RunShellScript(files, exitCode, c.patienceMs));
        if (c.outcome == ShellOutcome::Finished) {
            EXPECT_EQ(0, exitCode);
            std::string output;
            ReadWholeFile(files.Output(), output);
            EXPECT_NE(std::string::npos, output.find("bsdtar")) << output;
        }
    }
}

// ---------------------------------------------------------------- handing back

TEST(HandBack, ALostCaptureIsAFailureNeverAnEmptyListing) {
    const struct {
        const char* what;
        bool output;
        bool messages;
    } cases[] = {{"output lost", false, true}, {"messages lost", true, false}};
    // Only one of the two capture files exists in each case. Even with exit code 0 and no names,
    // HandBackResults must give kRelayFailure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFiles files;
        ASSERT_TRUE(files.Create());
        if (c.output) WriteFileBytes(files.Output(), "");
        if (c.messages) WriteFileBytes(files.Error(), "");
        EXPECT_EQ(kRelayFailure, HandBackResults(files, 0, {}, CP_UTF8));
    }
}

// ---------------------------------------------------------------- leftovers

TEST(WorkFileNames, OnlyARunsOwnNamesCount) {
    // A run's name is "qtr", one to four hex digits in either case, and ".tmp", followed by
    // nothing or by one of ".out", ".err", ".exit", ".exit.part" or ".pid". Five digits, other
    // suffixes and a trailing dot are refused.
    const struct {
        const wchar_t* name;
        bool ours;
    } cases[] = {
        {L"qtr1A2B.tmp", true},       {L"qtr1a2b.tmp", true},        {L"QTR0.TMP", true},
        {L"qtrFFFF.tmp.out", true},   {L"qtr12.tmp.err", true},      {L"qtr12.tmp.exit.part", true},
        {L"qtr12.tmp.exit", true},    {L"qtr12.tmp.pid", true},      {L"qtr.tmp", false},
        {L"qtr12345.tmp", false},     {L"qtrxyz.tmp", false},        {L"qtr12.tmp.bak", false},
        {L"qtr12.tmp.out.keep", false}, {L"qtr12.txt", false},       {L"quarn.txt", false},
        {L"xqtr12.tmp", false},       {L"qtr12.tmp.", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.ours, IsWorkFileName(c.name)) << test::Utf8(c.name);
}

// FILETIME counts 100-nanosecond ticks, so each millisecond is 10000 ticks: two hours, 7200000 ms,
// moves the time back 72000000000 ticks. Only the last write time is set.
void AgeBy(const std::wstring& path, ULONGLONG milliseconds) {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    ULONGLONG ticks = ((static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime) - milliseconds * 10000;
    FILETIME then{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    UniqueFile file(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    ASSERT_TRUE(::SetFileTime(file.get(), nullptr, nullptr, &then));
}

// With a one-hour limit, a file goes only when its name is a run's and it was last written over an
// hour ago. The qtr1a2c files are young and stay; qtr1a2d.tmp.bak, qtrzz.tmp and notes.txt are old
// but not a run's.
TEST(WorkFileNames, OldFilesOfKilledRunsGoAndNothingElse) {
    TempFolder folder;
    constexpr ULONGLONG kHour = 60ULL * 60 * 1000;
    const struct {
        const wchar_t* name;
        bool old;
        bool removed;
    } cases[] = {
        {L"qtr1a2b.tmp", true, true},      {L"qtr1a2b.tmp.out", true, true},
        {L"qtr1a2b.tmp.pid", true, true},  {L"qtr1a2c.tmp", false, false},
        {L"qtr1a2c.tmp.out", false, false}, {L"qtr1a2d.tmp.bak", true, false},
        {L"qtrzz.tmp", true, false},       {L"notes.txt", true, false},
    };
    for (const auto& c : cases) {
        WriteFileBytes(folder / c.name, "x");
        if (c.old) AgeBy(folder / c.name, 2 * kHour);
    }
    RemoveLeftoverWorkFiles(folder.path(), kHour);
    for (const auto& c : cases) EXPECT_EQ(c.removed, !Exists(folder / c.name)) << test::Utf8(c.name);
}

// ---------------------------------------------------------------- the built program

struct ProgramResult {
    DWORD exitCode = 0;
    std::string output;
    std::string messages;
};

// Runs the built tar.exe with `arguments`; its standard output goes to
// `output` (a handle the caller opened), its messages to a file read back.
ProgramResult RunWineTar(const std::wstring& arguments, HANDLE output) {
    TempFolder folder;
    const std::wstring errorPath = folder / L"err.txt";
    // Both standard handles must be inheritable, and CreateProcessW is called with inheritance on,
    // or the child could not write to them.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    UniqueFile error(::CreateFileW(errorPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
    EXPECT_TRUE(error);
    ::SetHandleInformation(output, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    const std::wstring program = test::WindowsPathOfBuiltFile(WINE_TAR);
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = error.get();
    PROCESS_INFORMATION process{};
    ProgramResult result;
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                          nullptr, &startup, &process)) {
        ADD_FAILURE() << "tar.exe did not start: " << ::GetLastError();
        return result;
    }
    UniqueHandle processHandle(process.hProcess);
    UniqueHandle threadHandle(process.hThread);
    ::WaitForSingleObject(processHandle.get(), INFINITE);
    ::GetExitCodeProcess(processHandle.get(), &result.exitCode);
    // The write handle is closed before the messages are read back.
    error.reset();
    ReadWholeFile(errorPath, result.messages);
    return result;
}

const std::wstring& LongArchive() {
    // The path is worked out once, on first use, and shared by every test.
    static const std::wstring path = test::WindowsPathOfBuiltFile(LONG_ARCHIVE);
    return path;
}

TEST(WineTar, OutputThatCannotBeWrittenIsAFailure) {
    TempFolder folder;
    test::WriteFileBytes(folder / L"readonly.txt", "");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Standard output open for reading only: every write to it fails.
    UniqueFile output(::CreateFileW((folder / L"readonly.txt").c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(output);
    // Listing to a handle that refuses writes must end with a nonzero code and the message, not
    // with an exit code that reads as a whole listing.
    ProgramResult result = RunWineTar(L"tf \"" + LongArchive() + L"\"", output.get());
    EXPECT_NE(0u, result.exitCode);
    EXPECT_NE(std::string::npos, result.messages.find("tar.exe: cannot write to standard output")) << result.messages;
}

// A file under /proc/sys, read and written through Wine's view of the Unix
// root.
bool ReadKernelValue(const wchar_t* name, uint64_t& value) {
    UniqueFile file(::CreateFileW((std::wstring(L"Z:\\proc\\sys\\kernel\\") + name).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    // Such a file shows a size of 0: it is read until it ends.
    char text[32] = {};
    DWORD read = 0;
    // At most 31 bytes are read, so the zeroed buffer keeps a terminating zero. A failed open, a
    // failed read or an empty read gives false and leaves value untouched.
    if (!file || !::ReadFile(file.get(), text, sizeof text - 1, &read, nullptr) || read == 0) return false;
    // strtoull stops at the line feed that follows the number.
    value = std::strtoull(text, nullptr, 10);
    return true;
}

bool WriteKernelValue(const wchar_t* name, uint64_t value) {
    UniqueFile file(::CreateFileW((std::wstring(L"Z:\\proc\\sys\\kernel\\") + name).c_str(), GENERIC_WRITE, 0,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return false;
    const std::string text = std::to_string(value) + "\n";
    DWORD written = 0;
    // True only when the whole text, number and line feed, went out in one write.
    return ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

// Makes the processes started from now on get seven-digit ids, as on
// machines whose pid_max is 4194304, and puts the machine's settings back
// when it goes. Active() is false where the machine does not allow it.
class LargeProcessIds {
public:
    // kNextPid goes into ns_last_pid, so the next processes get ids just above 2000000, which have
    // seven digits. pid_max must be at least 4194304 to leave them room.
    static constexpr uint64_t kPidMax = 4194304;
    static constexpr uint64_t kNextPid = 2000000;

    LargeProcessIds() {
        // If either old value cannot be read, nothing is changed and Active() stays false.
        if (!ReadKernelValue(L"pid_max", oldPidMax_) || !ReadKernelValue(L"ns_last_pid", oldLastPid_)) return;
        // pid_max is only raised, never lowered. raisedPidMax_ records the raise, so the
        // destructor puts back only what was changed.
        if (oldPidMax_ < kPidMax) {
            if (!WriteKernelValue(L"pid_max", kPidMax)) return;
            raisedPidMax_ = true;
        }
        // If this write fails after pid_max was raised, Active() is false but the destructor still
        // lowers pid_max again.
        active_ = WriteKernelValue(L"ns_last_pid", kNextPid);
    }
    ~LargeProcessIds() {
        uint64_t last = 0;
        // Ids count on from the old place; a pid_max below ids in use only
        // bounds the ids given out next.
        if (active_ && ReadKernelValue(L"ns_last_pid", last) && last >= kNextPid) {
            WriteKernelValue(L"ns_last_pid", oldLastPid_);
        }
        if (raisedPidMax_) WriteKernelValue(L"pid_max", oldPidMax_);
    }
    // Not copyable, so the machine's settings are put back once.
    LargeProcessIds(const LargeProcessIds&) = delete;
    LargeProcessIds& operator=(const LargeProcessIds&) = delete;

    bool Active() const { return active_; }

private:
    uint64_t oldPidMax_ = 0;
    uint64_t oldLastPid_ = 0;
    bool raisedPidMax_ = false;
    bool active_ = false;
};

TEST(WineTar, ListsWholeWhenTheShellHasASevenDigitProcessId) {
    TempFolder folder;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    UniqueFile output(::CreateFileW((folder / L"out.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(output);
    ProgramResult result;
    uint64_t lastPid = 0;
    {
        // The settings last only for this block. ns_last_pid is read inside it, before the
        // destructor restores the old values, to show the run really used large ids. GTEST_SKIP
        // returns from the test, and the destructor still runs.
        LargeProcessIds ids;
        if (!ids.Active()) GTEST_SKIP() << "this machine does not let the test set process ids";
        result = RunWineTar(L"tf \"" + LongArchive() + L"\"", output.get());
        ASSERT_TRUE(ReadKernelValue(L"ns_last_pid", lastPid));
    }
    ASSERT_GE(lastPid, LargeProcessIds::kNextPid) << "the run's processes were given small ids after all";
    // Closed first, so every write has reached the file before it is read.
    output.reset();
    EXPECT_EQ(0u, result.exitCode) << result.messages;
    std::string listing;
    ReadWholeFile(folder / L"out.txt", listing);
    // The built archive's whole listing, each name ended by "\r\n", shows that nothing was cut.
    EXPECT_EQ("a.txt\r\nzeros.bin\r\n", listing);
}

}  // namespace
}  // namespace quarn
