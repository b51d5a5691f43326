#include "killer/CommandLine.h"
#include "killer/KillerStart.h"

// OrvKillProc: terminates every process whose executable name ends with the name given (or with
// either of two names separated by a comma). It reports nothing and always ends with status 0.
int main(int argc, char** argv) {
    try {
        nuvro::killer::KillNamesOnCommandLine(nuvro::killer::CommandLineOfArguments(argc, argv));
    } catch (...) {
    }
    return 0;
}
