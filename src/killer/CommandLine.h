#pragma once

#include <string>
#include <string_view>

namespace nuvro::killer {

// The command line as the killer reads it on Linux: the arguments after the program, joined by
// single blanks; empty when there are none.
std::string CommandLineOfArguments(int argc, const char* const* argv);

// The arguments part of a whole Windows command line (what GetCommandLine returns), as the C
// runtime hands it to WinMain: the program part is skipped (blanks between quotes belong to it),
// then the blanks after it. The rest is returned as it stands.
std::string_view ArgumentsOfWindowsCommandLine(std::string_view commandLine);

} // namespace nuvro::killer
