#include <cstdlib>
#include <windows.h>

// Writes the file named by its argument once it runs, then waits to be terminated. It ends by
// itself after five minutes with exit code 7, so that a terminated copy (exit code 0) is told apart.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (__argc > 1) {
        const HANDLE ready = CreateFileA(__argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (ready != INVALID_HANDLE_VALUE) {
            CloseHandle(ready);
        }
    }
    Sleep(5 * 60 * 1000);
    return 7;
}
