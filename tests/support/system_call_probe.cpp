/*
 * Swaps counting wrappers into the plug-in's system-call table for the life of a SystemCallProbe,
 * and keeps what they see in process-wide globals: a call count and a failure window per kind, the
 * live allocated blocks, the sleeps, and the paths whose deletion was failed. Each counted wrapper
 * first asks Fails, which numbers the call and says whether it lies in its kind's window. If it
 * does, the wrapper sets a last error and returns the failure value without calling the system.
 * Every probe shares these globals, so making a probe resets the counts of any other still alive.
 */
#include "tests/support/system_call_probe.h"

#include <winternl.h>

#include <atomic>
#include <mutex>

namespace quarn::test {
namespace {

// One counter per kind, indexed by the SystemCall value itself, so the array covers every kind
// only while kEverySystemCall lists them all.
constexpr size_t kKinds = sizeof kEverySystemCall / sizeof kEverySystemCall[0];

// calls numbers every call, failed ones included, and calls numbered failFrom through failTo fail.
// With failFrom 0 nothing fails, because the first call is already number 1.
struct Counter {
    std::atomic<int> calls{0};
    std::atomic<int> failFrom{0};  // absolute call numbers, 0: none
    std::atomic<int> failTo{0};
};

Counter g_counters[kKinds];
std::atomic<int> g_pauses{0};
// Raised only for a non-null block from CountingAllocate and lowered only in CountingRelease. A
// failed allocation is still counted as a call but never as a block.
std::atomic<int> g_live{0};
// Guards g_failedDeletions, which takes a push from any thread; the counters are atomics and take
// no lock.
std::mutex g_deletionsLock;
std::vector<std::wstring> g_failedDeletions;

// Counts a call of `kind`; true when it is to fail.
bool Fails(SystemCall kind) {
    Counter& counter = g_counters[static_cast<size_t>(kind)];
    // The increment and the number it yields are one atomic step, so concurrent calls get distinct
    // numbers. For a window of 3 to 4, calls 1 and 2 pass, 3 and 4 fail, and 5 passes.
    const int n = ++counter.calls;
    return n >= counter.failFrom.load() && n <= counter.failTo.load();
}

HLOCAL WINAPI CountingAllocate(UINT flags, SIZE_T bytes) {
    if (Fails(SystemCall::Allocation)) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HLOCAL block = ::LocalAlloc(flags, bytes);
    if (block != nullptr) ++g_live;
    return block;
}

HLOCAL WINAPI CountingRelease(HLOCAL block) {
    // LocalFree still receives null; only non-null blocks lower the count, mirroring the raise in
    // CountingAllocate.
    if (block != nullptr) --g_live;
    return ::LocalFree(block);
}

HANDLE WINAPI CountingCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE templateFile) {
    if (Fails(SystemCall::FileCreation)) {
        ::SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    return ::CreateFileW(path, access, share, security, disposition, flags, templateFile);
}

BOOL WINAPI CountingReadFile(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read, LPOVERLAPPED overlapped) {
    if (Fails(SystemCall::FileRead)) {
        if (read != nullptr) *read = 0;
        ::SetLastError(ERROR_IO_DEVICE);
        return FALSE;
    }
    return ::ReadFile(file, buffer, bytes, read, overlapped);
}

BOOL WINAPI CountingWriteFile(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD written, LPOVERLAPPED overlapped) {
    if (Fails(SystemCall::FileWrite)) {
        if (written != nullptr) *written = 0;
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return ::WriteFile(file, buffer, bytes, written, overlapped);
}

BOOL WINAPI CountingDeleteFile(LPCWSTR path) {
    if (Fails(SystemCall::FileDeletion)) {
        std::lock_guard<std::mutex> hold(g_deletionsLock);
        // Recorded before failing, so FailedDeletions names exactly the files the plug-in meant to
        // remove.
        g_failedDeletions.push_back(path);
        ::SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return ::DeleteFileW(path);
}

BOOL WINAPI CountingCreateProcess(LPCWSTR program, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processSecurity,
                                  LPSECURITY_ATTRIBUTES threadSecurity, BOOL inherit, DWORD flags, LPVOID environment,
                                  LPCWSTR folder, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION started) {
    if (Fails(SystemCall::ProcessStart)) {
        // What Wine answers when the new process could not map its shared
        // pages.
        ::SetLastError(ERROR_INTERNAL_ERROR);
        return FALSE;
    }
    return ::CreateProcessW(program, commandLine, processSecurity, threadSecurity, inherit, flags, environment, folder,
                            startup, started);
}

DWORD WINAPI CountingWait(HANDLE object, DWORD milliseconds) {
    if (Fails(SystemCall::Wait)) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return ::WaitForSingleObject(object, milliseconds);
}

VOID WINAPI CountingSleep(DWORD milliseconds) {
    // Sleeps are counted but never failed.
    ++g_pauses;
    ::Sleep(milliseconds);
}

// What the system lists of every open handle (information class 16).
struct HandleEntry {
    USHORT processId;
    USHORT creatorBackTraceIndex;
    UCHAR objectType;
    UCHAR attributes;
    USHORT value;
    PVOID object;
    ULONG access;
};
// Header of the buffer filled by OpenHandles. count entries follow it; the one-element array
// declares only the first, and OpenHandles reads on up to count.
struct HandleTable {
    ULONG count;
    HandleEntry entries[1];
};

}  // namespace

const char* NameOf(SystemCall kind) {
    // Indexed by the kind's value, so the names follow the enum's order.
    constexpr const char* kNames[] = {"allocation", "file creation", "file read", "file write",
                                      "file deletion", "process start", "wait"};
    return kNames[static_cast<size_t>(kind)];
}

// ReplaceSystemCalls installs the wrappers and returns the table it displaces, which the
// destructor puts back. The short-path and file-information rows go straight to the system,
// uncounted.
SystemCallProbe::SystemCallProbe()
    : previous_(ReplaceSystemCalls({&CountingAllocate, &CountingRelease, &CountingCreateFile, &CountingReadFile,
                                    &CountingWriteFile, &CountingDeleteFile, &CountingCreateProcess, &CountingWait,
                                    &CountingSleep, &::GetShortPathNameW, &::GetFileInformationByHandle})) {
    // The reset comes after the swap, so counts start from zero whatever an earlier probe left.
    for (Counter& counter : g_counters) {
        counter.calls = 0;
        counter.failFrom = 0;
        counter.failTo = 0;
    }
    g_pauses = 0;
    g_live = 0;
    std::lock_guard<std::mutex> hold(g_deletionsLock);
    g_failedDeletions.clear();
}

SystemCallProbe::~SystemCallProbe() { ReplaceSystemCalls(previous_); }

void SystemCallProbe::Fail(SystemCall kind, int first, int count) {
    Counter& counter = g_counters[static_cast<size_t>(kind)];
    // first counts from the calls already made. With 5 calls so far, Fail(kind, 2, 3) arms calls 7
    // to 9. first of 0 or less disarms the kind, count 0 gives an empty window, and a later Fail
    // replaces the window.
    const int from = first <= 0 ? 0 : counter.calls.load() + first;
    counter.failFrom = from;
    counter.failTo = from == 0 ? 0 : from + count - 1;
}

int SystemCallProbe::Calls(SystemCall kind) const { return g_counters[static_cast<size_t>(kind)].calls; }
int SystemCallProbe::Pauses() const { return g_pauses; }
int SystemCallProbe::LiveBlocks() const { return g_live; }
// Static, so a block handed to a host can be released without a probe at hand. Going through
// CountingRelease keeps LiveBlocks exact.
void SystemCallProbe::Free(HLOCAL block) { CountingRelease(block); }

std::vector<std::wstring> SystemCallProbe::FailedDeletions() const {
    std::lock_guard<std::mutex> hold(g_deletionsLock);
    return g_failedDeletions;
}

std::optional<size_t> OpenHandles() {
    // Starts at 64 KiB and doubles for as long as the system answers that the table did not fit.
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        ULONG needed = 0;
        const NTSTATUS status = ::NtQuerySystemInformation(static_cast<SYSTEM_INFORMATION_CLASS>(16), buffer.data(),
                                                           static_cast<ULONG>(buffer.size()), &needed);
        if (status == static_cast<NTSTATUS>(0xC0000004L)) {  // the table did not fit
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // Any other failing status gives nullopt, which callers read as the system not telling.
        if (status != 0) return std::nullopt;
        break;
    }
    const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
    // Entries hold the process id in 16 bits, so the current id is cut to 16 bits the same way
    // before comparing.
    const USHORT self = static_cast<USHORT>(::GetCurrentProcessId());
    size_t count = 0;
    for (ULONG i = 0; i < table->count; ++i) count += table->entries[i].processId == self ? 1 : 0;
    return count;
}

}  // namespace quarn::test
