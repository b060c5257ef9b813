/*
 * Measures the host's private memory and handle count around the plug-in's listings, in a process
 * of its own. MeasureMemoryInChild starts this same executable with --memory-child and the paths.
 * On the child's side, RunMemoryChild loads the plug-in copy and lists the large archive once
 * under a PeakSampler. It then lists the repeat archive many times and writes four numbers to a
 * result file, which the parent reads back with sscanf. PrepareRepeatedListings builds the
 * repeated part's setup: a plug-in copy whose settings name a folder holding the tests' double as
 * tar.exe, with prepared listings beside it.
 */
#include "bench/memory_probe.h"

#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "bench/plugin_host.h"
#include "bridge/child_process.h"
#include "plugin/records.h"
#include "plugin/unique_handles.h"
#include "tests/support/built_files.h"
#include "tests/support/temp_folder.h"

namespace quarn::bench {
namespace {

// Windows counts the private memory committed in PrivateUsage and in
// PagefileUsage alike; Wine leaves PrivateUsage at 0 and gives in
// PagefileUsage the private memory actually touched.
SIZE_T PrivateBytes() {
    // `cb` must hold the extended struct's size so that PrivateUsage is filled as well; the larger
    // of the two counters is taken, so either way of counting gives the figure.
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                           sizeof counters);
    return counters.PrivateUsage > counters.PagefileUsage ? counters.PrivateUsage : counters.PagefileUsage;
}

// A failed call leaves the count at 0.
long HandleCount() {
    DWORD count = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &count);
    return static_cast<long>(count);
}

// The highest private memory seen while it runs, sampled every millisecond.
class PeakSampler {
public:
    // Members start in declaration order, so stop_ and peak_ are ready before thread_ begins
    // sampling; the thread runs until Stop sets stop_.
    PeakSampler() : peak_(PrivateBytes()), thread_([this] {
        while (!stop_) {
            Note();
            ::Sleep(1);
        }
    }) {}
    ~PeakSampler() { Stop(); }

    // Raises peak_ to the current figure. On failure, compare_exchange_weak reloads `seen`, so the
    // loop ends once peak_ is at least `now`, even when the sampling thread and the caller note at
    // the same time.
    void Note() {
        SIZE_T now = PrivateBytes();
        SIZE_T seen = peak_.load();
        while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
        }
    }
    // A second call, such as the destructor's after an explicit Stop, skips the join and only
    // takes one more sample.
    SIZE_T Stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
        // One last sample after the join covers the time since the thread's final one.
        Note();
        return peak_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<SIZE_T> peak_;
    std::thread thread_;
};

}  // namespace

int RunMemoryChild(int argc, wchar_t** argv) {
    // Expects [1] --memory-child, [2] plug-in copy, [3] archive, [4] repeat archive, [5] repeats,
    // [6] result file. A wrong count gives exit code 2, a failure gives 1, and neither writes the
    // result file.
    if (argc != 7) return 2;
    const std::wstring archive = argv[3];
    const std::wstring repeatArchive = argv[4];
    // _wtoi gives 0 for text that is not a number, which skips the repeated part.
    const int repeats = _wtoi(argv[5]);
    const std::wstring resultFile = argv[6];
    PluginHost plugin(argv[2]);
    if (!plugin.ready()) return 1;

    SIZE_T block = 0;
    double peakExtra = 0;
    if (!archive.empty()) {
        // The baseline is taken after the plug-in is loaded, so its loading is not part of
        // peakExtra.
        const SIZE_T before = PrivateBytes();
        PeakSampler sampler;
        HLOCAL listing = nullptr;
        if (plugin.GetArchiveInfoW(archive, &listing) != 0) return 1;
        sampler.Note();  // the host's copy, the stored listing and its name lines, all at once
        peakExtra = static_cast<double>(sampler.Stop()) - static_cast<double>(before);
        // LocalSize gives the listing block's size in bytes as the local heap holds it.
        block = ::LocalSize(listing);
        ::LocalFree(listing);
    }
    double growth = 0;
    long handleGrowth = 0;
    if (repeats > 0) {
        for (int i = 0; i < 10; ++i) plugin.List(repeatArchive);  // the runtime's heaps settle
        // Both baselines are taken after the warm-up, so only what the measured listings leave
        // behind counts; a negative difference is kept as it is.
        const SIZE_T settled = PrivateBytes();
        const long handles = HandleCount();
        for (int i = 0; i < repeats; ++i) {
            if (plugin.List(repeatArchive) < 0) return 1;
        }
        growth = static_cast<double>(PrivateBytes()) - static_cast<double>(settled);
        handleGrowth = HandleCount() - handles;
    }

    // Whole numbers in the order MeasureMemoryInChild scans them: block bytes, peak extra, growth,
    // handle growth.
    char text[200];
    std::snprintf(text, sizeof text, "%.0f %.0f %.0f %ld\n", static_cast<double>(block), peakExtra, growth,
                  handleGrowth);
    test::WriteFileBytes(resultFile, text);
    return 0;
}

RepeatSetup PrepareRepeatedListings(const std::wstring& folder, const std::wstring& plugin) {
    RepeatSetup setup;
    const std::wstring tools = folder + L"\\tools";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    ::CreateDirectoryW(tools.c_str(), nullptr);
    // The tests' double is copied in under the name tar.exe, so the plug-in copy's settings can
    // point at this folder as its tools.
    if (!::CopyFileW(test::WindowsPathOfBuiltFile(TAR_DOUBLE_EXE).c_str(), (tools + L"\\tar.exe").c_str(), FALSE)) {
        return setup;
    }
    std::string names, verbose;
    for (int i = 0; i < 100; ++i) {
        // Names run from pages/page1000.jpg to pages/page1099.jpg, all of one length, with sizes
        // 50000 to 50099.
        const std::string name = "pages/page" + std::to_string(1000 + i) + ".jpg";
        names += name + "\r\n";
        verbose += "-rw-r--r--  0 0      0       " + std::to_string(50000 + i) + " Dec 12  2025 " + name + "\r\n";
    }
    // The name listing goes into repeat.zip.tf and the verbose listing into repeat.zip.tvf, beside
    // the double.
    test::WriteFileBytes(tools + L"\\repeat.zip.tf", names);
    test::WriteFileBytes(tools + L"\\repeat.zip.tvf", verbose);
    setup.archive = folder + L"\\repeat.zip";
    test::WriteFileBytes(setup.archive, "played back by the double");
    // The copy keeps the plug-in's file name. Its settings file has the same name with .ini and
    // names the tools folder under dir=, as PluginHost's first constructor writes it.
    setup.pluginCopy = folder + L"\\" + plugin.substr(plugin.find_last_of(L'\\') + 1);
    if (!::CopyFileW(plugin.c_str(), setup.pluginCopy.c_str(), FALSE)) return setup;
    test::WriteFileBytes(setup.pluginCopy.substr(0, setup.pluginCopy.find_last_of(L'.')) + L".ini",
                         "[UserSetting]\r\ndir=" + test::Utf8(tools) + "\r\n");
    // `ok` stays false on either copy failure, and the caller stops then.
    setup.ok = true;
    return setup;
}

MemoryResult MeasureMemoryInChild(const std::wstring& pluginCopy, const std::wstring& archive,
                                  const std::wstring& repeatArchive, int repeats) {
    MemoryResult result;
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    test::TempFolder folder;
    const std::wstring resultFile = folder / L"memory.txt";
    // Every path is quoted and the repeat count is not. An empty path becomes "" and reaches the
    // child as an empty argument, which skips that part.
    std::wstring command = L"\"" + std::wstring(self) + L"\" --memory-child \"" + pluginCopy + L"\" \"" + archive +
                           L"\" \"" + repeatArchive + L"\" " + std::to_wstring(repeats) + L" \"" + resultFile + L"\"";
    ChildStart how;
    how.commandLine = command;
    how.creationFlags = 0;
    ChildProcess child;
    if (!child.Start(how)) {
        result.error = "cannot start the measuring process";
        return result;
    }
    // Starts at 1, so a wait that reports no exit code counts as a failure.
    DWORD exitCode = 1;
    child.Wait(INFINITE, &exitCode);
    const std::string text = test::ReadFileBytes(resultFile);
    // A nonzero exit and a result text with fewer than four numbers both count as the child's
    // failure.
    if (exitCode != 0 || std::sscanf(text.c_str(), "%lf %lf %lf %ld", &result.blockBytes, &result.peakExtraBytes,
                                     &result.growthBytes, &result.handleGrowth) != 4) {
        result.error = "the measuring process failed";
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace quarn::bench
