// never-ends: a tool that never comes back, whatever it is asked. It waits
// ten minutes, not for ever, so that a test that cannot end it leaves no
// process behind for long.
#include <windows.h>

int main() {
    ::Sleep(10 * 60 * 1000);
    return 1;
}
