// Counts the plug-in's calls of each kind through its system-call table and
// fails chosen ones, so that a test can walk every call of an operation
// through failure and check that each gives its defined answer and leaves
// nothing behind.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "plugin/system_calls.h"

namespace quarn::test {

enum class SystemCall { Allocation, FileCreation, FileRead, FileWrite, FileDeletion, ProcessStart, Wait };
constexpr SystemCall kEverySystemCall[] = {SystemCall::Allocation,   SystemCall::FileCreation, SystemCall::FileRead,
                                           SystemCall::FileWrite,    SystemCall::FileDeletion, SystemCall::ProcessStart,
                                           SystemCall::Wait};
const char* NameOf(SystemCall kind);

class SystemCallProbe {
public:
    SystemCallProbe();
    ~SystemCallProbe();
    SystemCallProbe(const SystemCallProbe&) = delete;
    SystemCallProbe& operator=(const SystemCallProbe&) = delete;

    // The calls of `kind` numbered `first` to `first + count - 1`, counted
    // from 1 from now on, fail as the system fails them; `first` 0 fails
    // none. One failure at a time is armed per kind.
    void Fail(SystemCall kind, int first, int count = 1);
    void FailAllocation(int n) { Fail(SystemCall::Allocation, n); }

    // Calls of `kind` since the probe was made, failed ones included.
    int Calls(SystemCall kind) const;
    int Allocations() const { return Calls(SystemCall::Allocation); }
    // Pauses before a failed start was tried again.
    int Pauses() const;
    // Blocks allocated through the plug-in and not yet released. Blocks handed
    // to a host are released by the test with Free() to keep the count exact.
    int LiveBlocks() const;
    static void Free(HLOCAL block);
    // The paths whose deletion was failed, as the plug-in named them.
    std::vector<std::wstring> FailedDeletions() const;

private:
    SystemCalls previous_;
};

// Rows of the system-call table replaced for a scope: `change` edits a copy
// of the table in force (a probe's, when one is), which is put back at the
// end.
class ReplacedSystemCalls {
public:
    template <typename Change>
    explicit ReplacedSystemCalls(Change change) {
        SystemCalls calls = System();
        change(calls);
        previous_ = ReplaceSystemCalls(calls);
    }
    ~ReplacedSystemCalls() { ReplaceSystemCalls(previous_); }
    ReplacedSystemCalls(const ReplacedSystemCalls&) = delete;
    ReplacedSystemCalls& operator=(const ReplacedSystemCalls&) = delete;

private:
    SystemCalls previous_;
};

// The handles this process holds open right now, of every kind; none when
// the system will not tell.
std::optional<size_t> OpenHandles();

}  // namespace quarn::test
