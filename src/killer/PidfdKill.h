#pragma once

#include "killer/ProcessNamesLinux.h"

#include <string_view>
#include <sys/types.h>

namespace nuvro::killer {

// Sends SIGKILL to process `pid` only if it still matches the name, as read through /proc
// (procDir: an open descriptor of /proc) after the process has been pinned by a pidfd. Every
// failure is ignored.
void KillIfStillMatching(int procDir, pid_t pid, std::string_view name, ProcessNaming naming);

} // namespace nuvro::killer
