#include "killer/LowerCase.h"

#include <windows.h>

namespace nuvro::killer {

// Lower-cases in the system's ANSI code page, as the process list and the command line are read.
std::string LowerCase(std::string_view text) {
    std::string lower(text);
    if (!lower.empty()) {
        CharLowerBuffA(lower.data(), static_cast<DWORD>(lower.size()));
    }
    return lower;
}

} // namespace nuvro::killer
