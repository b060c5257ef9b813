/*
 * Runs one worker's share of the load. It reads the load set, loads the plug-in on the temporary
 * folder its process inherited, and gives each thread its own output folder. It then runs each
 * kind of operation once on each archive, followed by the rest of the share in two halves on
 * kThreadsPerProcess threads, counting handles and private bytes after each half. Each operation
 * is drawn by weight from kMix, run through the plug-in's exports and checked against the truth.
 * Load counts operations and wrong answers and keeps the first failure texts. OperationWatch is
 * told when each operation begins and ends on its thread's slot, and its hang callback hands over
 * the figures so far. FormatFigures and ParseFigures carry the figures to the supervisor as
 * keyword lines in a file.
 */
#include "tests/stress/load_worker.h"

#include <windows.h>

#include <atomic>
#include <iterator>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "tests/e2e/support/host_block.h"
#include "tests/e2e/support/host_codes.h"
#include "tests/e2e/support/plugin_under_test.h"
#include "tests/stress/load_set.h"
#include "tests/stress/operation_watch.h"
#include "tests/stress/process_figures.h"
#include "tests/stress/slim_lock.h"
#include "tests/support/temp_folder.h"

namespace quarn::stress {
namespace {

using e2e::FieldText;
using e2e::HostBlock;
using e2e::ListingRecords;
using e2e::PluginUnderTest;
using test::Utf8;

using e2e::kFileInput;
using e2e::kNotImplemented;
using e2e::kSuccess;
using e2e::kToMemory;
using e2e::kUnsupportedFormat;
using e2e::kWriteError;
// make_load_set.sh gives every archive this last-write time.
constexpr int32_t kArchiveTime = 1623752430;
// Past this many failure texts, a worker only counts wrong answers.
constexpr size_t kFailuresKept = 20;

// One kind per export call checked; EntryToMemory and EntryToFile both call GetFileW, differing
// only in where the bytes go.
enum class Operation { Supported, ListWide, ListNarrow, RecordByName, EntryToMemory, EntryToFile };

// Out of 100: retrieval, the costliest and the one that hands over bytes,
// most often.
const struct {
    Operation operation;
    int weight;
} kMix[] = {
    {Operation::Supported, 15},   {Operation::ListWide, 15},      {Operation::ListNarrow, 10},
    {Operation::RecordByName, 15}, {Operation::EntryToMemory, 30}, {Operation::EntryToFile, 15},
};

// Names used in failure texts and in what the watch reports for a hang.
const char* NameOf(Operation operation) {
    switch (operation) {
        case Operation::Supported: return "IsSupportedW";
        case Operation::ListWide: return "GetArchiveInfoW";
        case Operation::ListNarrow: return "GetArchiveInfo";
        case Operation::RecordByName: return "GetFileInfoW";
        case Operation::EntryToMemory: return "GetFileW to memory";
        case Operation::EntryToFile: return "GetFileW to a file";
    }
    return "?";
}

// Converts to the active ANSI code page in two calls, the first measuring and the second filling.
// WC_NO_BEST_FIT_CHARS turns characters with no exact mapping into the default character rather
// than look-alikes. The same conversion serves both the narrow path passed in and the names the
// narrow listing is expected to hold.
std::string Ansi(const std::wstring& text) {
    if (text.empty()) return {};
    const int units = static_cast<int>(text.size());
    const int bytes = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), units, nullptr, 0,
                                            nullptr, nullptr);
    std::string out(bytes > 0 ? bytes : 0, '\0');
    if (bytes > 0) {
        ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), units, &out[0], bytes, nullptr, nullptr);
    }
    return out;
}

// What the host got, against the truth: empty when right.
template <typename Record, typename NameOfEntry>
std::string CheckListing(const LoadArchive& archive, int result, const HostBlock& block, NameOfEntry expectedName) {
    // Only the first mismatch is reported.
    if (result != kSuccess) return "result " + std::to_string(result);
    const std::vector<Record> records = ListingRecords<Record>(block);
    // The block must hold exactly one record more than the listing. With 3 entries, that is 3
    // records read and 4 × sizeof(Record) bytes.
    if (records.size() != archive.entries.size() || block.bytes() != (records.size() + 1) * sizeof(Record)) {
        return std::to_string(records.size()) + " records in " + std::to_string(block.bytes()) + " bytes";
    }
    for (size_t i = 0; i < records.size(); ++i) {
        const TruthEntry& entry = archive.entries[i];
        const Record& record = records[i];
        // Each record must match its entry: its index as position, the entry's size, the fixed
        // archive time, the expected name, and an empty path field.
        if (record.position != i || record.filesize != entry.size || record.timestamp != kArchiveTime ||
            FieldText(record.filename) != expectedName(entry) || !FieldText(record.path).empty()) {
            return "record " + std::to_string(i) + " is " + std::to_string(record.filesize) + " bytes at " +
                   std::to_string(record.position) + " for " + Utf8(entry.name);
        }
    }
    return {};
}

class Load {
public:
    // listed_ keeps only the supported archives; every kind except Supported draws from it.
    Load(PluginUnderTest& plugin, const std::vector<LoadArchive>& archives, OperationWatch& watch)
        : plugin_(plugin), archives_(archives), watch_(watch) {
        for (const LoadArchive& archive : archives_) {
            if (archive.supported) listed_.push_back(&archive);
        }
    }

    // One randomly chosen operation on thread `slot`, checked; false when
    // its answer is wrong.
    bool RunOne(size_t slot, std::mt19937_64& random, const std::wstring& outputFolder) {
        return RunOne(slot, Pick(random), random, outputFolder);
    }

    // Every kind of operation once, one after another: whatever the system
    // sets up once per process on a first use (and keeps) is then in place
    // before the handles and memory are first counted.
    // Each kind on each archive: what the system sets up once for a kind of
    // archive (its format, its names' code page) is set up too.
    void RunEachKindOnce(std::mt19937_64& random, const std::wstring& outputFolder) {
        // The warm-up runs on slot 0 with outputFolders[0], before any thread is started.
        for (const auto& choice : kMix) {
            const bool supportOnly = choice.operation == Operation::Supported;
            for (const LoadArchive& archive : archives_) {
                if (supportOnly || archive.supported) RunOne(0, choice.operation, archive, random, outputFolder);
            }
        }
    }
    // How many operations RunEachKindOnce runs.
    uint64_t EachKindOnceCount() const {
        // Supported runs on every archive and the other five kinds on supported ones only. With 4
        // archives of which 3 are supported, this is 4 + 5 × 3 = 19.
        uint64_t count = 0;
        for (const auto& choice : kMix) {
            count += choice.operation == Operation::Supported ? archives_.size() : listed_.size();
        }
        return count;
    }

    bool RunOne(size_t slot, Operation operation, std::mt19937_64& random, const std::wstring& outputFolder) {
        // Supported may be asked of any archive, unsupported ones included, to check the 0 answer.
        const LoadArchive& archive = operation == Operation::Supported
                                         ? archives_[random() % archives_.size()]
                                         : *listed_[random() % listed_.size()];
        return RunOne(slot, operation, archive, random, outputFolder);
    }

    bool RunOne(size_t slot, Operation operation, const LoadArchive& archive, std::mt19937_64& random,
                const std::wstring& outputFolder) {
        // The watch is told before the call and after it, so a hang report can name the operation
        // in progress on this slot.
        watch_.Begin(slot, std::string(NameOf(operation)) + " on " + Utf8(archive.name));
        std::string wrong = Run(operation, archive, random, outputFolder);
        watch_.End(slot);
        // Right and wrong operations are both counted; the total is checked against the requested
        // count.
        operations_.fetch_add(1);
        if (wrong.empty()) return true;
        wrongAnswers_.fetch_add(1);
        // The lock is taken only on the wrong-answer path, so right answers do not contend.
        std::lock_guard<SlimLock> guard(failuresLock_);
        if (failures_.size() < kFailuresKept) {
            failures_.push_back(std::string(NameOf(operation)) + " on " + Utf8(archive.name) + ": " + wrong);
        }
        return false;
    }

    // Also called from the hang callback while other threads may still be running: the counters
    // are atomics and the failure list is copied under its lock.
    void CollectInto(WorkerFigures& figures) {
        figures.operations = operations_.load();
        figures.wrongAnswers = wrongAnswers_.load();
        std::lock_guard<SlimLock> guard(failuresLock_);
        figures.failures.insert(figures.failures.end(), failures_.begin(), failures_.end());
    }

private:
    // The weights sum to 100, so a roll of 0 to 99 always lands in one kind. Roll 42: 42 − 15 =
    // 27, then 27 − 15 = 12, then 12 − 10 = 2, and 2 < 15 picks RecordByName.
    static Operation Pick(std::mt19937_64& random) {
        int roll = static_cast<int>(random() % 100);
        for (const auto& choice : kMix) {
            if (roll < choice.weight) return choice.operation;
            roll -= choice.weight;
        }
        return Operation::EntryToMemory;
    }

    std::string Run(Operation operation, const LoadArchive& archive, std::mt19937_64& random,
                    const std::wstring& outputFolder) {
        const e2e::PluginExports& exports = plugin_.exports();
        const std::wstring& path = archive.path;
        switch (operation) {
            case Operation::Supported: {
                // A zeroed 2048-byte buffer is passed as the header; the answer must be 1 for a
                // supported archive and 0 otherwise.
                char head[2048] = {};
                const int answer = exports.IsSupportedW(path.c_str(), reinterpret_cast<DWORD_PTR>(head));
                return answer == (archive.supported ? 1 : 0) ? "" : "answered " + std::to_string(answer);
            }
            case Operation::ListWide: {
                HostBlock block;
                const int result = exports.GetArchiveInfoW(path.c_str(), 0, kFileInput, block.out());
                // The wide listing is expected to hold the entry names unchanged.
                return CheckListing<fileInfoW>(archive, result, block,
                                               [](const TruthEntry& entry) { return entry.name; });
            }
            case Operation::ListNarrow: {
                HostBlock block;
                // The narrow call gets the ANSI path and is expected to return ANSI-converted
                // names.
                const int result = exports.GetArchiveInfo(Ansi(path).c_str(), 0, kFileInput, block.out());
                return CheckListing<fileInfo>(archive, result, block,
                                              [](const TruthEntry& entry) { return Ansi(entry.name); });
            }
            case Operation::RecordByName: {
                // A random entry's name is asked for, but the record expected is that of the first
                // entry with that name regardless of case. If "a.txt" sits at 0 and "A.TXT" at 3,
                // asking with position 3's name expects position 0's record.
                const TruthEntry& asked = archive.entries[random() % archive.entries.size()];
                const TruthEntry* first = FirstNamed(archive, asked.name);
                fileInfoW record{};
                const int result = exports.GetFileInfoW(path.c_str(), 0, asked.name.c_str(), kFileInput, &record);
                if (result != kSuccess) return Utf8(asked.name) + ": result " + std::to_string(result);
                if (record.position != first->position || record.filesize != first->size ||
                    FieldText(record.filename) != first->name || record.timestamp != kArchiveTime) {
                    return Utf8(asked.name) + ": the record of position " + std::to_string(record.position);
                }
                return {};
            }
            case Operation::EntryToMemory: {
                // Now and then a position past the last entry: an error, and
                // the host's variable untouched.
                const bool past = random() % 20 == 0;
                // Past positions run from entries.size() to entries.size() + 2.
                const uint32_t position = past ? static_cast<uint32_t>(archive.entries.size() + random() % 3)
                                               : static_cast<uint32_t>(random() % archive.entries.size());
                HostBlock block;
                const int result = exports.GetFileW(path.c_str(), position, reinterpret_cast<LPWSTR>(block.out()),
                                                    kFileInput | kToMemory, nullptr, 0);
                const std::string at = "position " + std::to_string(position) + ": ";
                if (past) {
                    const bool refused = result == kNotImplemented || result == kUnsupportedFormat;
                    // Either refusal code is accepted, but the host block must still be null.
                    return refused && block.get() == nullptr ? "" : at + "result " + std::to_string(result);
                }
                const TruthEntry& entry = archive.entries[position];
                if (result != kSuccess) return at + "result " + std::to_string(result);
                // The whole block, at its reported length, must equal the entry's bytes.
                const std::string bytes(static_cast<const char*>(block.get()), block.bytes());
                return bytes == entry.content ? "" : at + std::to_string(bytes.size()) + " bytes, not those of " +
                                                         Utf8(entry.name);
            }
            case Operation::EntryToFile: {
                const uint32_t position = static_cast<uint32_t>(random() % archive.entries.size());
                const TruthEntry& entry = archive.entries[position];
                // A file written to a folder is expected under the entry's bare name directly in
                // that folder.
                const std::wstring written = outputFolder + L"\\" + entry.name;
                const int result = exports.GetFileW(path.c_str(), position,
                                                    const_cast<LPWSTR>(outputFolder.c_str()), kFileInput, nullptr, 0);
                const std::string at = "position " + std::to_string(position) + ": ";
                // An entry whose name Windows refuses cannot be written, so kWriteError is the
                // only right answer and no file is looked for.
                if (HasForbiddenFileNameCharacter(entry.name)) {
                    return result == kWriteError ? "" : at + "result " + std::to_string(result);
                }
                // The file is read and deleted before the result is judged, so a file written
                // despite a failing result is still removed from the thread's folder.
                const std::string bytes = test::ReadFileBytes(written);
                ::DeleteFileW(written.c_str());
                if (result != kSuccess) return at + "result " + std::to_string(result);
                return bytes == entry.content ? "" : at + std::to_string(bytes.size()) + " bytes, not those of " +
                                                         Utf8(entry.name);
            }
        }
        // Not reached for any Operation listed in the switch.
        return "no such operation";
    }

    PluginUnderTest& plugin_;
    const std::vector<LoadArchive>& archives_;
    OperationWatch& watch_;
    // Pointers into archives_, which must outlive this Load.
    std::vector<const LoadArchive*> listed_;
    std::atomic<uint64_t> operations_{0};
    std::atomic<uint64_t> wrongAnswers_{0};
    SlimLock failuresLock_;
    // Guarded by failuresLock_, holding at most kFailuresKept texts.
    std::vector<std::string> failures_;
};

// Both halves of the run on the same threads, each with a generator of its
// own; after each half the threads wait while `measure` counts. Threads are
// made once and are alive at both counts: the runtime keeps some of what a
// new thread sets up, and that must not be counted as the plug-in's.
template <typename Measure>
void RunTwoHalves(Load& load, uint64_t seed, uint64_t operations, const std::vector<std::wstring>& outputFolders,
                  Measure measure) {
    // Total 20 on 8 threads: 20 / 8 = 2 with 4 left over, so threads 0 to 3 run 3 each and threads
    // 4 to 7 run 2 each, making 20.
    const auto shareOf = [](uint64_t total, int t) {
        return total / kThreadsPerProcess + (t < static_cast<int>(total % kThreadsPerProcess));
    };
    // For an odd count the second half runs one more.
    const uint64_t firstHalf = operations / 2;
    SlimLock lock;
    SlimCondition changed;
    int arrivals = 0;  // threads that finished a half, both halves counted
    int measured = 0;  // halves counted
    // Each thread, at the end of half `half`, waits until that half has been
    // counted: every thread is alive at both counts.
    const auto pause = [&](int half) {
        // The arrival is counted and announced under the lock, then the thread sleeps until
        // `measured` passes this half.
        std::lock_guard<SlimLock> guard(lock);
        ++arrivals;
        changed.NotifyAll();
        changed.Wait(lock, [&] { return measured > half; });
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreadsPerProcess; ++t) {
        threads.emplace_back([&, t] {
            // Each thread's generator depends on the seed and the thread number, so one seed
            // repeats each thread's sequence of operations.
            std::mt19937_64 random(seed * 1000003u + static_cast<uint64_t>(t));
            for (uint64_t i = shareOf(firstHalf, t); i > 0; --i) load.RunOne(t, random, outputFolders[t]);
            pause(0);
            for (uint64_t i = shareOf(operations - firstHalf, t); i > 0; --i) {
                load.RunOne(t, random, outputFolders[t]);
            }
            pause(1);
        });
    }
    for (int half = 0; half < 2; ++half) {
        std::lock_guard<SlimLock> guard(lock);
        // arrivals counts both halves, so it must reach 8 after the first half and 16 after the
        // second with 8 threads.
        changed.Wait(lock, [&] { return arrivals == (half + 1) * kThreadsPerProcess; });
        measure(half);
        // `measured` rises only after counting, so no thread resumes work or ends while a count is
        // taken.
        measured = half + 1;
        changed.NotifyAll();
    }
    for (std::thread& thread : threads) thread.join();
}

}  // namespace

bool RunWorker(const WorkerSettings& settings, WorkerFigures& figures,
               const std::function<void(const WorkerFigures&)>& reportHang) {
    const uint64_t operations = settings.operations;
    std::string error;
    // With no set there is nothing to check, so the worker reports the reason and fails.
    const std::vector<LoadArchive> archives = ReadLoadSet(LoadSetFolder(), error);
    if (archives.empty()) {
        figures.failures.push_back(error);
        return false;
    }
    // The temporary folder, and so the work folder, is the one the
    // supervising process gave both workers.
    PluginUnderTest::Options options;
    options.privateTemp = false;
    PluginUnderTest plugin(options);
    plugin.WriteSettings({settings.toolFolder, std::wstring(L"1"), std::nullopt});
    if (!plugin.loaded()) {
        figures.failures.push_back(plugin.error());
        return false;
    }
    std::vector<std::wstring> outputFolders;
    for (int t = 0; t < kThreadsPerProcess; ++t) {
        // Each thread writes into its own subfolder, so two threads extracting the same entry
        // never share a path.
        outputFolders.push_back(plugin.OutputFolder() + L"\\" + std::to_wstring(t));
        ::CreateDirectoryW(outputFolders.back().c_str(), nullptr);
    }

    // The watch must exist before Load, which holds a reference to it, so its callback finds the
    // Load through this pointer and checks it for null.
    Load* running = nullptr;
    OperationWatch watch(kThreadsPerProcess, settings.hangLimitMilliseconds, [&](const std::string& what) {
        WorkerFigures sofar;
        if (running != nullptr) running->CollectInto(sofar);
        // A hang report counts one hang and puts its text first among the failures.
        sofar.hangs = 1;
        sofar.failures.insert(sofar.failures.begin(), "hang: " + what);
        reportHang(sofar);
    });
    Load load(plugin, archives, watch);
    running = &load;
    std::mt19937_64 random(settings.seed);
    // The warm-up is skipped when the share is smaller than it; otherwise it is taken out of the
    // share. Operations 500 with a warm-up of 19 leave 481 for the halves.
    const uint64_t warmUp = operations < load.EachKindOnceCount() ? 0 : load.EachKindOnceCount();
    if (warmUp != 0) load.RunEachKindOnce(random, outputFolders[0]);
    std::map<std::string, uint64_t> typesAtHalf;
    // Each count takes handles, then handles by type, then private bytes. The types that grew are
    // named only when the total rose.
    RunTwoHalves(load, settings.seed, operations - warmUp, outputFolders, [&](int half) {
        (half == 0 ? figures.handlesAtHalf : figures.handlesAtEnd) = OpenHandles();
        if (half == 0) {
            typesAtHalf = OpenHandlesByType();
        } else if (figures.handlesAtEnd > figures.handlesAtHalf) {
            figures.handleTypesGrown = HandleTypesGrown(typesAtHalf, OpenHandlesByType());
        }
        (half == 0 ? figures.privateBytesAtHalf : figures.privateBytesAtEnd) = PrivateBytes();
    });
    // The figures are collected after every thread has joined, and the plug-in is unloaded only
    // then.
    load.CollectInto(figures);
    plugin.Unload();
    return true;
}

std::string FormatFigures(const WorkerFigures& figures) {
    std::ostringstream out;
    // The keyword lines are ParseFigures' input; any failure text goes last, one per line.
    out << "operations " << figures.operations << "\n"
        << "wrong " << figures.wrongAnswers << "\n"
        << "hangs " << figures.hangs << "\n"
        << "handles " << figures.handlesAtHalf << " " << figures.handlesAtEnd << "\n"
        << "private " << figures.privateBytesAtHalf << " " << figures.privateBytesAtEnd << "\n";
    if (!figures.handleTypesGrown.empty()) out << "handletypes " << figures.handleTypesGrown << "\n";
    for (const std::string& failure : figures.failures) out << "failure " << failure << "\n";
    return out.str();
}

// Unknown keywords are passed over and their values are then read as keys.
bool ParseFigures(const std::string& text, WorkerFigures& figures) {
    std::istringstream in(text);
    std::string key;
    bool complete = false;
    while (in >> key) {
        if (key == "operations") {
            in >> figures.operations;
        } else if (key == "wrong") {
            in >> figures.wrongAnswers;
        } else if (key == "hangs") {
            in >> figures.hangs;
        } else if (key == "handles") {
            in >> figures.handlesAtHalf >> figures.handlesAtEnd;
        } else if (key == "private") {
            in >> figures.privateBytesAtHalf >> figures.privateBytesAtEnd;
            // A text counts as complete only once the "private" line is read.
            complete = true;
        } else if (key == "handletypes") {
            std::string rest;
            std::getline(in, rest);
            // The space left after the keyword is dropped.
            figures.handleTypesGrown = rest.substr(rest.empty() ? 0 : 1);
        } else if (key == "failure") {
            std::string rest;
            std::getline(in, rest);
            figures.failures.push_back(rest.substr(rest.empty() ? 0 : 1));
        }
    }
    return complete;
}

}  // namespace quarn::stress
