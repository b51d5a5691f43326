#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nuvro::killer {

// The names on the killer's command line: none when it is empty, the whole line when it holds no
// comma, otherwise the text before the first comma and everything after it (further commas
// included). Nothing is trimmed or unquoted.
std::vector<std::string> NamesOnCommandLine(std::string_view commandLine);

// True when the lower-cased file name ends with the lower-cased name. An empty name matches
// nothing, and a file name shorter than the name never matches.
bool NameMatches(std::string_view fileName, std::string_view name);

} // namespace nuvro::killer
