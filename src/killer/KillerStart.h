#pragma once

#include <string_view>

namespace nuvro::killer {

// What the killer does once started: each name of the command line gets its own walk, the first
// before the second, with pending window messages processed between them. Never throws.
void KillNamesOnCommandLine(std::string_view commandLine) noexcept;

} // namespace nuvro::killer
