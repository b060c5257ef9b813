// Keeps tool-running operations apart. Every run writes the same two capture
// files in the one per-user work folder, so two host threads, or two host
// processes of one user, would otherwise read each other's listings. One
// named mutex per user and work folder is held from the creation of the
// first capture file to the deletion of the last.
#pragma once

#include "plugin/unique_handles.h"

namespace quarn {

enum class LockWait { Forever, NotAtAll };

class ToolRunLock {
public:
    // Waits without a time limit, or not at all. A mutex abandoned by a
    // process that died mid-run is taken over. When the mutex cannot be made
    // or waited for, the lock is not held.
    explicit ToolRunLock(const wchar_t* workDirectory, LockWait wait = LockWait::Forever);
    ~ToolRunLock();
    ToolRunLock(const ToolRunLock&) = delete;
    ToolRunLock& operator=(const ToolRunLock&) = delete;

    // Whether this one owns the lock: a tool run goes on only then, never
    // unguarded.
    bool held() const { return owned_; }

    // True when no other thread or process holds the lock right now; takes
    // and releases it without waiting.
    static bool IsFree(const wchar_t* workDirectory);

    // False only when another thread or process holds the lock: this one
    // owns it, or there was no lock to be had.
    bool Granted() const { return owned_ || !mutex_; }

private:
    UniqueHandle mutex_;
    bool owned_ = false;
};

}  // namespace quarn
