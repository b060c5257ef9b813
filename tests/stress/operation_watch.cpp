/*
 * Tracks running operations in slots under one slim lock. Begin marks a slot busy with the current
 * tick count and a description, and End clears it. A thread started by the constructor checks
 * every slot about every 250 ms. The destructor sets the stop flag under the lock and wakes that
 * thread before joining it.
 */
#include "tests/stress/operation_watch.h"

#include <mutex>

namespace quarn::stress {

OperationWatch::OperationWatch(size_t slots, DWORD limitMilliseconds, std::function<void(const std::string&)> onHang)
    : limit_(limitMilliseconds), onHang_(std::move(onHang)), slots_(slots) {
    watcher_ = std::thread([this] { Watch(); });
}

OperationWatch::~OperationWatch() {
    {
        std::lock_guard<SlimLock> guard(lock_);
        stopping_ = true;
    }
    stop_.NotifyAll();
    watcher_.join();
}

void OperationWatch::Begin(size_t slot, std::string what) {
    std::lock_guard<SlimLock> guard(lock_);
    slots_[slot] = {true, ::GetTickCount64(), std::move(what)};
}

void OperationWatch::End(size_t slot) {
    std::lock_guard<SlimLock> guard(lock_);
    slots_[slot].busy = false;
}

void OperationWatch::Watch() {
    std::unique_lock<SlimLock> guard(lock_);
    while (!stop_.WaitFor(lock_, 250, [this] { return stopping_; })) {
        const ULONGLONG now = ::GetTickCount64();
        for (const Slot& slot : slots_) {
            // Unsigned tick difference; a slot busy for exactly the limit is not yet a hang.
            if (!slot.busy || now - slot.since <= limit_) continue;
            const std::string what = slot.what + " still running after " + std::to_string((now - slot.since) / 1000) +
                                     " s";
            // The lock is released before the callback, which may not return; only the first hang
            // found is reported, then the thread ends.
            guard.unlock();
            onHang_(what);
            return;
        }
    }
}

}  // namespace quarn::stress
