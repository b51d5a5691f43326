#pragma once

#include <optional>
#include <string_view>

namespace nuvro {

// The answer to --help or --version given as the first and only argument: nothing is logged,
// opened or shown. Nothing for every other command line, which is taken as always.
std::optional<std::string_view> AnswerToOption(int argc, const char* const* argv);

} // namespace nuvro
