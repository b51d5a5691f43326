#include "killer/PidfdKill.h"

#include "killer/KillerNames.h"

#include <csignal>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace nuvro::killer {
namespace {

// Called through syscall(): the C library of Debian 12 declares the wrappers without C linkage.
int PidfdOpen(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0U));
}

int PidfdSendSignal(int pidfd, int signal) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0U));
}

} // namespace

// The process id may have been given to another process since the walk read its name: the pidfd
// pins one process, its name is read again, and the signal goes through the pidfd. If the pinned
// process ended before the second reading, the signal fails, so a name read from a newer process
// under the same id can never lead to a kill.
void KillIfStillMatching(int procDir, pid_t pid, std::string_view name, ProcessNaming naming) {
    const int pidfd = PidfdOpen(pid);
    if (pidfd < 0) {
        return;
    }
    const auto processName = ProcessName(procDir, std::to_string(pid), naming);
    if (processName && NameMatches(*processName, name)) {
        PidfdSendSignal(pidfd, SIGKILL);
    }
    close(pidfd);
}

} // namespace nuvro::killer
