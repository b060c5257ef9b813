// The plug-in's entry point. The runtime builds the listing cache before the
// first notification and tears it down after the last.
#include <windows.h>

#include "module/lifecycle.h"

// At process detach the reserved argument is null when the host unloads the
// library and not null when the process is ending.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    quarn::HandleLoaderNotification(module, reason, reserved != nullptr);
    return TRUE;
}
