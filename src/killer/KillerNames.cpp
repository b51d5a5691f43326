/*
 * Splits a command line into at most two names and matches file names by their ending.
 */
#include "killer/KillerNames.h"

#include "killer/LowerCase.h"

namespace nuvro::killer {

std::vector<std::string> NamesOnCommandLine(std::string_view commandLine) {
    if (commandLine.empty()) {
        return {};
    }
    const auto comma = commandLine.find(',');
    if (comma == std::string_view::npos) {
        return {std::string(commandLine)};
    }
    return {std::string(commandLine.substr(0, comma)), std::string(commandLine.substr(comma + 1))};
}

bool NameMatches(std::string_view fileName, std::string_view name) {
    // Every text ends with the empty one, so without this check the empty second name of "a,"
    // would match everything.
    if (name.empty()) {
        return false;
    }
    return LowerCase(fileName).ends_with(LowerCase(name));
}

} // namespace nuvro::killer
