// Scoped holds of a slim reader/writer lock, which, unlike a critical
// section, never makes a kernel object of its own.
#pragma once

#include <windows.h>

namespace quarn {

class ExclusiveSlimGuard {
public:
    explicit ExclusiveSlimGuard(SRWLOCK& lock) noexcept : lock_(lock) { ::AcquireSRWLockExclusive(&lock_); }
    ~ExclusiveSlimGuard() { ::ReleaseSRWLockExclusive(&lock_); }
    ExclusiveSlimGuard(const ExclusiveSlimGuard&) = delete;
    ExclusiveSlimGuard& operator=(const ExclusiveSlimGuard&) = delete;

private:
    SRWLOCK& lock_;
};

class SharedSlimGuard {
public:
    explicit SharedSlimGuard(SRWLOCK& lock) noexcept : lock_(lock) { ::AcquireSRWLockShared(&lock_); }
    ~SharedSlimGuard() { ::ReleaseSRWLockShared(&lock_); }
    SharedSlimGuard(const SharedSlimGuard&) = delete;
    SharedSlimGuard& operator=(const SharedSlimGuard&) = delete;

private:
    SRWLOCK& lock_;
};

}  // namespace quarn
