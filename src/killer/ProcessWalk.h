#pragma once

#include <cstdint>
#include <string_view>

namespace nuvro::killer {

// Platform ids of the Windows version information; Linux reports the NT family, whose process
// list carries bare file names.
inline constexpr std::int16_t kPlatformWindows9x = 1;
inline constexpr std::int16_t kPlatformWindowsNT = 2;

std::int16_t GetPlatformId();

// Terminates every process whose executable file name ends with the name (letter case ignored):
// through KillProcess9x or KillProcessNT as the platform id says; any other id does nothing.
void KillProcessByName(std::string_view name);

// The walk over a snapshot of all processes that matches bare executable file names.
void KillProcessNT(std::string_view name);

// The same walk over the full paths of the executables, as the Windows 95 family lists them.
void KillProcess9x(std::string_view name);

// Lets pending window messages be processed between the two names of a command line.
void ProcessPendingMessages();

} // namespace nuvro::killer
