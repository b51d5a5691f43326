#include "killer/CommandLine.h"
#include "killer/KillerStart.h"

#include <windows.h>

// OrvKillProc: terminates every process whose image name ends with the name given (or with either
// of two names separated by a comma). A GUI program that opens no window, reports nothing and
// always ends with exit code 0.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    nuvro::killer::KillNamesOnCommandLine(nuvro::killer::ArgumentsOfWindowsCommandLine(GetCommandLineA()));
    return 0;
}
