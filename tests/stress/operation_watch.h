// A watchdog over the operations a worker's threads run: an operation still
// running after the limit is a hang, reported once with what it was.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/stress/slim_lock.h"

namespace quarn::stress {

class OperationWatch {
public:
    // `slots` operations may run at once, one per slot; `onHang` is called on
    // the watch's own thread, once, with the description of the first
    // operation found past `limitMilliseconds`.
    OperationWatch(size_t slots, DWORD limitMilliseconds, std::function<void(const std::string&)> onHang);
    ~OperationWatch();
    OperationWatch(const OperationWatch&) = delete;
    OperationWatch& operator=(const OperationWatch&) = delete;

    void Begin(size_t slot, std::string what);
    void End(size_t slot);

private:
    struct Slot {
        bool busy = false;
        ULONGLONG since = 0;
        std::string what;
    };
    void Watch();

    const DWORD limit_;
    std::function<void(const std::string&)> onHang_;
    SlimLock lock_;
    SlimCondition stop_;
    bool stopping_ = false;
    std::vector<Slot> slots_;
    std::thread watcher_;
};

}  // namespace quarn::stress
