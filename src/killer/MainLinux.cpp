#include "killer/CommandLine.h"
#include "killer/KillerStart.h"
#include "killer/Options.h"

#include <cstdio>

// OrvKillProc: terminates every process whose executable name ends with the name given (or with
// either of two names separated by a comma). It reports nothing and always ends with status 0.
int main(int argc, char** argv) {
    if (const auto answer = nuvro::killer::AnswerToOption(argc, argv)) {
        std::fwrite(answer->data(), 1, answer->size(), stdout);
        return 0;
    }
    try {
        nuvro::killer::KillNamesOnCommandLine(nuvro::killer::CommandLineOfArguments(argc, argv));
    } catch (...) {
    }
    return 0;
}
