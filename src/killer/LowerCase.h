#pragma once

#include <string>
#include <string_view>

namespace nuvro::killer {

// The text with every letter in lower case, as the platform's file names are written: UTF-8 on
// Linux, the system's ANSI code page on Windows. Bytes that are no letter stay as they are.
std::string LowerCase(std::string_view text);

} // namespace nuvro::killer
