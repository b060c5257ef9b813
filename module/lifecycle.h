// What loading and unloading the library do.
#pragma once

#include <windows.h>

namespace quarn {

// Every loader notification: the first one creates the work folder when it
// is missing (leftovers in it are kept); process detach empties and removes
// it and empties the listing cache. Records `module` for the settings reader.
// `processEnding` is true when the process is ending rather than the host
// unloading the library (DllMain's reserved argument is not null).
void HandleLoaderNotification(HINSTANCE module, DWORD reason, bool processEnding);

// Process detach: removes everything below the work folder and the folder
// itself, holding the tool-run lock throughout, unless another thread or
// process holds it right now (that run's files are left for a later
// unload); the lock is only tried, never waited for. Empties the cache,
// except when the process is ending: its other threads were killed, one of
// them may own the cache's lock, and the memory goes with the process.
void CleanUpAtUnload(bool processEnding);

// Removes every file and folder below `folder`, depth first, as far as it
// can, leaving `folder` itself. Folders with the read-only or system
// attribute are kept with everything in them; links are removed, never
// followed; read-only files are removed. Never asks the shell or shows UI:
// this runs under the loader lock.
void RemoveTree(const wchar_t* folder);

}  // namespace quarn
