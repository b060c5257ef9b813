#include "tests/stress/process_figures.h"

#include <windows.h>

namespace quarn::stress {

uint64_t OpenHandles() {
    DWORD count = 0;
    if (::GetProcessHandleCount(::GetCurrentProcess(), &count) && count != 0) return count;
    // Handle values are multiples of four, handed out from the bottom.
    constexpr uintptr_t kHighestProbed = 1u << 16;
    uint64_t open = 0;
    for (uintptr_t value = 4; value < kHighestProbed; value += 4) {
        DWORD flags = 0;
        if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++open;
    }
    return open;
}

uint64_t PrivateBytes() {
    uint64_t committed = 0;
    MEMORY_BASIC_INFORMATION region;
    for (const char* address = nullptr;
         ::VirtualQuery(address, &region, sizeof region) == sizeof region;
         address = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) committed += region.RegionSize;
        if (static_cast<const char*>(region.BaseAddress) + region.RegionSize <= address) break;
    }
    return committed;
}

}  // namespace quarn::stress
