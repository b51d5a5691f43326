#include "killer/CommandLine.h"

namespace nuvro::killer {

std::string CommandLineOfArguments(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            line += ' ';
        }
        line += argv[i];
    }
    return line;
}

std::string_view ArgumentsOfWindowsCommandLine(std::string_view commandLine) {
    // The rule of the C runtime's WinMain: blanks and control characters end the program part
    // unless they stand between quotes; then they are skipped.
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t pos = 0;
    bool quoted = false;
    while (pos < commandLine.size() && (quoted || !isBlank(commandLine[pos]))) {
        if (commandLine[pos] == '"') {
            quoted = !quoted;
        }
        ++pos;
    }
    while (pos < commandLine.size() && isBlank(commandLine[pos])) {
        ++pos;
    }
    return commandLine.substr(pos);
}

} // namespace nuvro::killer
