// A lock and a condition for the load's own threads that never make a
// handle. A std::mutex here (winpthreads) makes an event the first time two
// threads meet at it, whenever that happens, and keeps it; the worker's
// handle count would then grow between its two counts for the harness's
// own sake. A slim reader/writer lock and a condition variable make none.
#pragma once

#include <windows.h>

namespace quarn::stress {

class SlimLock {
public:
    SlimLock() = default;
    SlimLock(const SlimLock&) = delete;
    SlimLock& operator=(const SlimLock&) = delete;
    void lock() { ::AcquireSRWLockExclusive(&lock_); }
    void unlock() { ::ReleaseSRWLockExclusive(&lock_); }
    PSRWLOCK native() { return &lock_; }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
};

class SlimCondition {
public:
    SlimCondition() = default;
    SlimCondition(const SlimCondition&) = delete;
    SlimCondition& operator=(const SlimCondition&) = delete;

    // With `lock` held: waits until `ready()`.
    template <typename Ready>
    void Wait(SlimLock& lock, Ready ready) {
        while (!ready()) ::SleepConditionVariableSRW(&condition_, lock.native(), INFINITE, 0);
    }
    // With `lock` held: waits up to `milliseconds` for `ready()`, and tells it.
    template <typename Ready>
    bool WaitFor(SlimLock& lock, DWORD milliseconds, Ready ready) {
        const ULONGLONG until = ::GetTickCount64() + milliseconds;
        while (!ready()) {
            const ULONGLONG now = ::GetTickCount64();
            if (now >= until) return false;
            ::SleepConditionVariableSRW(&condition_, lock.native(), static_cast<DWORD>(until - now), 0);
        }
        return true;
    }
    void NotifyAll() { ::WakeAllConditionVariable(&condition_); }

private:
    CONDITION_VARIABLE condition_ = CONDITION_VARIABLE_INIT;
};

}  // namespace quarn::stress
