// tar-double: plays the archive tool from scenario files beside itself.
//   tf / tvf: A.tf / A.tvf to standard output, A.tf.err / A.tvf.err to
//             standard error;
//   xf:       each named member copied from the folder A.xf into -C's folder,
//             and the member named in A.xf.also (ASCII) whatever was asked;
//   always:   the command line appended to log.txt, A.gate passed, A.delay
//             (or the run's own A.tf.delay, A.tvf.delay, A.xf.delay) waited
//             out, and A.exit's code given back;
//   A.pace:   a listing's standard output written that many bytes at a
//             time, with a pause after each piece, as a tool prints a long
//             listing while the plug-in reads it.
// An archive without any scenario file is answered as the tool answers a
// file that is no archive.
#include <windows.h>

#include <string>
#include <vector>

#include "plugin/unique_handles.h"
#include "tests/doubles/tar-double/call_log.h"
#include "tests/doubles/tar-double/extraction.h"
#include "tests/doubles/tar-double/scenario.h"
#include "tools/common/command_line.h"
#include "tools/common/program_path.h"
#include "tools/common/standard_streams.h"
#include "plugin/code_pages.h"
#include "tools/common/tar_arguments.h"

namespace quarn {
namespace {

constexpr int kFailure = 1;

// Messages go out in the ANSI code page, as the Windows tool prints them.
void WriteMessage(const std::wstring& message) {
    WriteToStandard(STD_ERROR_HANDLE, CodePageFromWide(L"tar.exe: " + message + L"\r\n", CP_ACP));
}

void WritePaced(const std::string& bytes, size_t piece) {
    for (size_t at = 0; at < bytes.size(); at += piece) {
        WriteToStandard(STD_OUTPUT_HANDLE, bytes.substr(at, piece));
        ::Sleep(1);
    }
}

void PlayListing(const Scenario& scenario, bool verbose) {
    const std::string output = scenario.Bytes(verbose ? L"tvf" : L"tf");
    const size_t pace = scenario.PaceBytes();
    if (pace > 0) {
        WritePaced(output, pace);
    } else {
        WriteToStandard(STD_OUTPUT_HANDLE, output);
    }
    WriteToStandard(STD_ERROR_HANDLE, scenario.Bytes(verbose ? L"tvf.err" : L"tf.err"));
}

// Says that a run is under way and waits to be let through. The wait is
// bounded so that a test that fails before opening the gate leaves no
// process behind for long.
void PassGate(const std::wstring& name) {
    if (name.empty()) return;
    UniqueHandle running(::OpenEventW(EVENT_MODIFY_STATE, FALSE, (name + L"-running").c_str()));
    UniqueHandle go(::OpenEventW(SYNCHRONIZE, FALSE, (name + L"-go").c_str()));
    if (running) ::SetEvent(running.get());
    if (go) ::WaitForSingleObject(go.get(), 120000);
}

int PlayExtraction(const Scenario& scenario, const TarArguments& arguments, int exitCode) {
    std::wstring source = scenario.PathOf(L"xf");
    if (::GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES) return exitCode;
    std::wstring target = arguments.directory.empty() ? L"." : arguments.directory;
    for (const std::wstring& member : arguments.operands) {
        if (!ExtractMember(source, target, member)) {
            WriteMessage(member + L": Not found in archive");
            exitCode = kFailure;
        }
    }
    // A tool that writes more than it was asked for.
    const std::string also = scenario.Bytes(L"xf.also");
    if (!also.empty()) ExtractMember(source, target, std::wstring(also.begin(), also.end()));
    return exitCode;
}

int Run() {
    std::wstring folder = ProgramFolder();
    AppendToCallLog(folder + L"\\log.txt", ::GetCommandLineW());

    std::vector<std::wstring> words = SplitCommandLine(::GetCommandLineW());
    words.erase(words.begin());
    TarArguments arguments = ReadTarArguments(words);
    Scenario scenario(folder, arguments.archive);
    if (!scenario.Exists()) {
        WriteMessage(L"Error opening archive: Unrecognized archive format");
        return kFailure;
    }
    PassGate(scenario.GateName());
    const bool extraction = HasLetter(arguments, L'x');
    ::Sleep(scenario.DelayMilliseconds(extraction ? L"xf" : HasLetter(arguments, L'v') ? L"tvf" : L"tf"));
    int exitCode = scenario.ExitCode();
    if (extraction) return PlayExtraction(scenario, arguments, exitCode);
    if (HasLetter(arguments, L't')) PlayListing(scenario, HasLetter(arguments, L'v'));
    return exitCode;
}

}  // namespace
}  // namespace quarn

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return quarn::Run(); }
