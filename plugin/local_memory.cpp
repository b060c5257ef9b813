/*
 * Sends the module's local-memory allocation and release through the replaceable system-call
 * table.
 */
#include "plugin/local_memory.h"

#include "plugin/system_calls.h"

namespace quarn {

HLOCAL AllocateLocal(UINT flags, SIZE_T bytes) { return System().localAlloc(flags, bytes); }

void FreeLocal(HLOCAL block) {
    if (block != nullptr) System().localFree(block);
}

}  // namespace quarn
