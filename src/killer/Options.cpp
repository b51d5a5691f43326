/*
 * Answers two informational options with fixed texts; any other command line gets nullopt, which
 * tells the caller to go on with its normal work.
 */
#include "killer/Options.h"

namespace nuvro::killer {

namespace {

constexpr std::string_view kHelp =
    "Usage: OrvKillProc NAME[,NAME]\n"
    "Terminates every running process whose executable name ends with NAME,\n"
    "letter case ignored. Two names are separated by the first comma; the first\n"
    "is handled first. Processes that may not be ended are passed over.\n"
    "\n"
    "  --help      show this text and end\n"
    "  --version   show the version and end\n"
    "\n"
    "Exit status: always 0; the program reports nothing.\n";

// NUVRO_VERSION must expand to a string literal, since it is joined to its neighbours at compile
// time.
constexpr std::string_view kVersion = "OrvKillProc " NUVRO_VERSION "\n";

} // namespace

std::optional<std::string_view> AnswerToOption(int argc, const char* const* argv) {
    // argc counts the program itself, so 2 means exactly one argument; "--help x" gets no answer.
    if (argc != 2) {
        return std::nullopt;
    }
    const std::string_view argument = argv[1];
    if (argument == "--help") {
        return kHelp;
    }
    if (argument == "--version") {
        return kVersion;
    }
    return std::nullopt;
}

} // namespace nuvro::killer
