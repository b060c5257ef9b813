// The load test. Run plainly it supervises: it starts two worker processes
// of this program that share one temporary folder (so one work folder and
// one tool lock), each loading its own copy of the plug-in and driving it
// from eight threads; when both have ended it counts what is left in that
// folder, prints the figures and stores them in the results file.
//
//   stress_load [--operations N] [--seed S] [--form short|long]
//               [--groups G] [--results FILE] [--faults FILE]
//               [--hostile FILE] [--hang-limit SECONDS]
//               [--tool-folder FOLDER]
//
// --groups runs G such pairs of workers at once, each pair with a temporary
// folder (and so a work folder and tool lock) of its own: the tool runs of
// one work folder follow one another, so on a machine with cores to spare a
// long run ends sooner. The operations are shared out among all workers.
// --faults names the figures the fault test wrote ("faults N"), for the
// table, and --hostile the figures of the hostile-input test ("hostile N").
// An operation still running after --hang-limit seconds (60 by default) is
// a hang: its worker reports it and ends, and the table counts it.
// --tool-folder names another tool than the real one (a test shows with one
// that never ends that hangs are counted).
// The exit status is 0 only when every failure figure is 0.
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bridge/child_process.h"
#include "plugin/unique_handles.h"
#include "tests/e2e/support/plugin_under_test.h"
#include "tests/stress/load_set.h"
#include "tests/stress/load_worker.h"
#include "tests/stress/results_table.h"
#include "tests/support/built_files.h"
#include "tests/support/folder_contents.h"
#include "tests/support/temp_folder.h"

namespace quarn::stress {
namespace {

using test::Utf8;

// Private bytes may wander with the heaps' own bookkeeping; a leak of even
// one listing copy per operation passes this within the short form.
constexpr uint64_t kPrivateGrowthAllowance = 2u << 20;


struct Arguments {
    bool worker = false;
    uint64_t operations = 500;
    uint64_t groups = 1;
    uint64_t seed = 0;
    bool seedGiven = false;
    std::string form = "short";
    std::wstring results;
    std::wstring faults;
    std::wstring hostile;
    std::wstring figures;
    std::wstring toolFolder = WindowsTarFolder();
    uint64_t hangLimitSeconds = 60;
};

// The exit status of a worker that found an operation past the hang limit
// and ended itself.
constexpr DWORD kHungWorkerExitCode = 3;

std::wstring PathArgument(const std::wstring& value) {
    return !value.empty() && value[0] == L'/' ? test::WindowsPathOfBuiltFile(Utf8(value)) : value;
}

bool ReadArguments(Arguments& arguments) {
    int count = 0;
    LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (words == nullptr) return false;
    bool good = true;
    for (int i = 1; i < count && good; ++i) {
        const std::wstring word = words[i];
        const bool hasValue = i + 1 < count;
        const std::wstring value = hasValue ? words[i + 1] : L"";
        if (word == L"--worker") {
            arguments.worker = true;
            continue;
        }
        if (!hasValue) {
            good = false;
            break;
        }
        ++i;
        if (word == L"--operations") {
            arguments.operations = std::stoull(value);
        } else if (word == L"--groups") {
            arguments.groups = std::stoull(value);
            good = arguments.groups >= 1 && arguments.groups <= 8;
        } else if (word == L"--seed") {
            arguments.seed = std::stoull(value);
            arguments.seedGiven = true;
        } else if (word == L"--form") {
            arguments.form = Utf8(value);
        } else if (word == L"--results") {
            arguments.results = PathArgument(value);
        } else if (word == L"--faults") {
            arguments.faults = PathArgument(value);
        } else if (word == L"--hostile") {
            arguments.hostile = PathArgument(value);
        } else if (word == L"--figures") {
            arguments.figures = value;
        } else if (word == L"--tool-folder") {
            arguments.toolFolder = PathArgument(value);
        } else if (word == L"--hang-limit") {
            arguments.hangLimitSeconds = std::stoull(value);
            good = arguments.hangLimitSeconds >= 1;
        } else {
            good = false;
        }
    }
    ::LocalFree(words);
    return good;
}

int RunAsWorker(const Arguments& arguments) {
    WorkerSettings settings;
    settings.seed = arguments.seed;
    settings.operations = arguments.operations;
    settings.toolFolder = arguments.toolFolder;
    settings.hangLimitMilliseconds = static_cast<DWORD>(arguments.hangLimitSeconds * 1000);
    WorkerFigures figures;
    const bool ran = RunWorker(settings, figures, [&](const WorkerFigures& sofar) {
        test::WriteFileBytes(arguments.figures, FormatFigures(sofar));
        // The stuck thread cannot be got back, nor the plug-in unloaded
        // around it: the process ends here, without its unload.
        ::TerminateProcess(::GetCurrentProcess(), kHungWorkerExitCode);
    });
    test::WriteFileBytes(arguments.figures, FormatFigures(figures));
    return ran ? 0 : 1;
}

std::wstring ThisProgram() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length);
}

// Every file and folder below `folder`.
size_t ItemsBelow(const std::wstring& folder) {
    size_t items = 0;
    for (const std::wstring& name : test::NamesIn(folder)) {
        const std::wstring path = folder + L"\\" + name;
        ++items;
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            items += ItemsBelow(path);
        }
    }
    return items;
}

// The figure another test left in `path` as "<word> N"; 0 when there is none.
uint64_t FigureFrom(const std::wstring& path, const char* word) {
    if (path.empty()) return 0;
    const std::string text = test::ReadFileBytes(path);
    const std::string format = std::string(word) + " %llu";
    unsigned long long figure = 0;
    return std::sscanf(text.c_str(), format.c_str(), &figure) == 1 ? figure : 0;
}

// Every worker and what it starts (the tool among them) belong to one job,
// which ends them all when it is closed: a hung tool outlives nothing.
class WorkerJob {
public:
    WorkerJob() : job_(::CreateJobObjectW(nullptr, nullptr)) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (job_) {
            ::SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
    }
    void Add(HANDLE process) const {
        if (job_) ::AssignProcessToJobObject(job_.get(), process);
    }

private:
    UniqueHandle job_;
};

class Worker {
public:
    Worker(const std::wstring& figures, const Arguments& arguments, uint64_t seed, uint64_t operations,
           const WorkerJob& job)
        : figures_(figures) {
        std::wstring command = L"\"" + ThisProgram() + L"\" --worker --seed " + std::to_wstring(seed) +
                               L" --operations " + std::to_wstring(operations) + L" --figures \"" + figures +
                               L"\" --tool-folder \"" + arguments.toolFolder + L"\" --hang-limit " +
                               std::to_wstring(arguments.hangLimitSeconds);
        ChildStart how;
        how.commandLine = command;
        if (!process_.Start(how)) {
            startError_ = ::GetLastError();
        } else {
            job.Add(process_.handle());
        }
    }

    // Waits, without a time limit, for the worker to end: an operation that
    // hangs makes the worker report it and end.
    DWORD Wait() {
        if (!process_.started()) return startError_;
        DWORD code = 1;
        process_.Wait(INFINITE, &code);
        return code;
    }

    bool Figures(WorkerFigures& figures) const { return ParseFigures(test::ReadFileBytes(figures_), figures); }

private:
    std::wstring figures_;
    ChildProcess process_;
    DWORD startError_ = 0;
};

// An exit status of an unhandled exception (access violation, stack
// overflow and the like) rather than of the program's own return.
bool IsCrash(DWORD code) { return code >= 0xC0000000u; }

int Supervise(Arguments arguments) {
    if (!arguments.seedGiven) {
        arguments.seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
                         ::GetCurrentProcessId();
    }
    std::printf("load: %llu operations, seed %llu (--seed %llu repeats the mix), %d processes x %d threads"
                " per work folder, %llu work folder(s), %s\n",
                static_cast<unsigned long long>(arguments.operations), static_cast<unsigned long long>(arguments.seed),
                static_cast<unsigned long long>(arguments.seed), kProcesses, kThreadsPerProcess,
                static_cast<unsigned long long>(arguments.groups), ThisArchitecture().c_str());
    std::fflush(stdout);

    test::TempFolder root;
    std::vector<std::wstring> temps;
    for (uint64_t g = 0; g < arguments.groups; ++g) {
        temps.push_back(root / (L"temp-" + std::to_wstring(g)));
        ::CreateDirectoryW(temps.back().c_str(), nullptr);
    }
    const auto started = std::chrono::steady_clock::now();

    ResultsRow row;
    row.architecture = ThisArchitecture();
    row.form = arguments.form;
    row.threadsAndProcesses = std::to_string(kThreadsPerProcess) + " x " + std::to_string(kProcesses);
    if (arguments.groups > 1) {
        row.threadsAndProcesses += ", " + std::to_string(arguments.groups) + " work folders at once";
    }
    row.faultsInjected = FigureFrom(arguments.faults, "faults");
    row.hostileInputs = FigureFrom(arguments.hostile, "hostile");
    uint64_t growth = 0;
    bool setUp = true;
    {
        const int count = static_cast<int>(arguments.groups) * kProcesses;
        WorkerJob job;
        std::vector<Worker> workers;
        workers.reserve(count);
        for (int w = 0; w < count; ++w) {
            // Each pair of workers inherits its group's temporary folder.
            e2e::ScopedEnvironmentVariable tmp(L"TMP", temps[w / kProcesses]);
            e2e::ScopedEnvironmentVariable tempVariable(L"TEMP", temps[w / kProcesses]);
            const uint64_t share = arguments.operations / count + (w < static_cast<int>(arguments.operations % count));
            workers.emplace_back(root / (L"figures-" + std::to_wstring(w) + L".txt"), arguments, arguments.seed + w,
                                 share, job);
        }
        for (int w = 0; w < count; ++w) {
            const DWORD code = workers[w].Wait();
            WorkerFigures figures;
            const bool reported = workers[w].Figures(figures);
            if (IsCrash(code)) {
                ++row.crashes;
                std::printf("worker %d crashed: exit status 0x%08lX\n", w, static_cast<unsigned long>(code));
            } else if (code == kHungWorkerExitCode && reported && figures.hangs != 0) {
                row.hangs += figures.hangs;
            } else if (code != 0 || !reported) {
                setUp = false;
                std::printf("worker %d did not run: exit status %lu\n", w, static_cast<unsigned long>(code));
            }
            for (const std::string& failure : figures.failures) std::printf("worker %d: %s\n", w, failure.c_str());
            row.operations += figures.operations;
            row.wrongAnswers += figures.wrongAnswers;
            if (figures.handlesAtEnd > figures.handlesAtHalf) {
                row.leakedHandles += figures.handlesAtEnd - figures.handlesAtHalf;
            }
            const uint64_t grown = figures.privateBytesAtEnd > figures.privateBytesAtHalf
                                       ? figures.privateBytesAtEnd - figures.privateBytesAtHalf
                                       : 0;
            growth = grown > growth ? grown : growth;
            std::printf("worker %d: %llu operations, %llu wrong; handles %llu -> %llu, private KiB %llu -> %llu\n", w,
                        static_cast<unsigned long long>(figures.operations),
                        static_cast<unsigned long long>(figures.wrongAnswers),
                        static_cast<unsigned long long>(figures.handlesAtHalf),
                        static_cast<unsigned long long>(figures.handlesAtEnd),
                        static_cast<unsigned long long>(figures.privateBytesAtHalf >> 10),
                        static_cast<unsigned long long>(figures.privateBytesAtEnd >> 10));
            if (!figures.handleTypesGrown.empty()) {
                std::printf("worker %d: handles the second half added: %s\n", w, figures.handleTypesGrown.c_str());
            }
        }
    }
    // Every worker has unloaded its copy: the last unload in each temporary
    // folder leaves nothing there, work folder included.
    for (const std::wstring& temp : temps) {
        for (const std::wstring& file : test::FilesBelow(temp)) std::printf("left over: %s\n", Utf8(file).c_str());
        row.leftoverFiles += ItemsBelow(temp);
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    const bool memoryHeld = growth <= kPrivateGrowthAllowance;
    row.notes = "seed " + std::to_string(arguments.seed) + "; private memory grew " + std::to_string(growth >> 10) +
                " KiB in the second half; a hang is an operation past " + std::to_string(arguments.hangLimitSeconds) +
                " s; " + std::to_string(seconds) + " s";

    std::printf("\n%s%s", TableHeader().c_str(), TableRow(row).c_str());
    std::printf("hangs counted: %llu (an operation past %llu s)\n", static_cast<unsigned long long>(row.hangs),
                static_cast<unsigned long long>(arguments.hangLimitSeconds));
    if (!arguments.results.empty() && !StoreRow(arguments.results, row)) {
        std::printf("cannot write %s\n", Utf8(arguments.results).c_str());
        setUp = false;
    }
    if (!memoryHeld) std::printf("private memory grew by more than %llu KiB\n", static_cast<unsigned long long>(kPrivateGrowthAllowance >> 10));
    const bool clean = row.wrongAnswers == 0 && row.crashes == 0 && row.hangs == 0 && row.leakedHandles == 0 &&
                       row.leftoverFiles == 0 && memoryHeld;
    const uint64_t expected = arguments.operations;
    if (row.operations != expected) std::printf("%llu of %llu operations ran\n", static_cast<unsigned long long>(row.operations), static_cast<unsigned long long>(expected));
    return setUp && clean && row.operations == expected ? 0 : 1;
}

}  // namespace
}  // namespace quarn::stress

int main() {
    quarn::stress::Arguments arguments;
    if (!quarn::stress::ReadArguments(arguments)) {
        std::fprintf(stderr,
                     "usage: stress_load [--operations N] [--seed S] [--form short|long] [--groups G] "
                     "[--results FILE] [--faults FILE] [--hostile FILE]\n");
        return 2;
    }
    return arguments.worker ? quarn::stress::RunAsWorker(arguments) : quarn::stress::Supervise(arguments);
}
