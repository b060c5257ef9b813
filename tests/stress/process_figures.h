// What the load test watches in its own process: open handles and private
// memory. Wine answers GetProcessHandleCount with 0 and reports no private
// bytes, so each figure has a fallback that works everywhere.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace quarn::stress {

// GetProcessHandleCount; where that gives nothing, the handle values for
// which GetHandleInformation succeeds, counted one by one.
uint64_t OpenHandles();

// The open handles by the type of object each names ("Event", "File", ...):
// what a grown count is made of.
std::map<std::string, uint64_t> OpenHandlesByType();

// The types whose count grew from `before` to `after`, as "Type +N" words;
// empty when none did.
std::string HandleTypesGrown(const std::map<std::string, uint64_t>& before,
                             const std::map<std::string, uint64_t>& after);

// The committed private pages of the address space, found with VirtualQuery:
// what the heaps (and so every leaked block) take.
uint64_t PrivateBytes();

}  // namespace quarn::stress
