/*
 * Asks for the platform id on each call and hands the name to at most one of the two walks.
 */
#include "killer/ProcessWalk.h"

namespace nuvro::killer {

void KillProcessByName(std::string_view name) {
    switch (GetPlatformId()) {
    case kPlatformWindows9x:
        KillProcess9x(name);
        break;
    case kPlatformWindowsNT:
        KillProcessNT(name);
        break;
    default:
        break;
    }
}

} // namespace nuvro::killer
