/*
 * Measures this process's own handles and private memory from inside it. OpenHandles prefers
 * GetProcessHandleCount and otherwise probes handle values. OpenHandlesByType probes the same
 * range with NtQueryObject, and HandleTypesGrown compares two such maps. PrivateBytes walks the
 * address space region by region.
 */
#include "tests/stress/process_figures.h"

#include <windows.h>
#include <winternl.h>

namespace quarn::stress {

std::map<std::string, uint64_t> OpenHandlesByType() {
    std::map<std::string, uint64_t> types;
    // Only values 4 to 65532 are probed, so any handle with a value at 65536 or above is not
    // counted.
    constexpr uintptr_t kHighestProbed = 1u << 16;
    alignas(8) unsigned char buffer[1024];
    for (uintptr_t value = 4; value < kHighestProbed; value += 4) {
        ULONG length = 0;
        if (NtQueryObject(reinterpret_cast<HANDLE>(value), ObjectTypeInformation, buffer, sizeof buffer, &length) != 0) {
            continue;
        }
        const auto* type = reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(buffer);
        std::string name;
        for (USHORT i = 0; i < type->TypeName.Length / sizeof(wchar_t); ++i) {
            const wchar_t unit = type->TypeName.Buffer[i];
            // Type names are kept as ASCII; any other UTF-16 unit becomes '?'.
            name += unit < 0x80 ? static_cast<char>(unit) : '?';
        }
        ++types[name];
    }
    return types;
}

std::string HandleTypesGrown(const std::map<std::string, uint64_t>& before,
                             const std::map<std::string, uint64_t>& after) {
    std::string grown;
    for (const auto& [type, count] : after) {
        const auto earlier = before.find(type);
        const uint64_t was = earlier == before.end() ? 0 : earlier->second;
        // A type absent from `before` counts from zero, and shrunk types are left out: before
        // {Event 3}, after {Event 5, File 1} gives "Event +2 File +1".
        if (count > was) grown += (grown.empty() ? "" : " ") + type + " +" + std::to_string(count - was);
    }
    return grown;
}

uint64_t OpenHandles() {
    DWORD count = 0;
    // A count of zero is taken as no answer, and the loop below probes values instead.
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
        // Stops when the next address would not move past the current one, so the walk cannot loop
        // or wrap around.
        if (static_cast<const char*>(region.BaseAddress) + region.RegionSize <= address) break;
    }
    return committed;
}

}  // namespace quarn::stress
