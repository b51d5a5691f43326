#pragma once

#include <optional>
#include <string_view>

namespace nuvro::killer {

// The answer to --help or --version given as the first and only argument; nothing for every other
// command line, which names processes as always.
std::optional<std::string_view> AnswerToOption(int argc, const char* const* argv);

} // namespace nuvro::killer
