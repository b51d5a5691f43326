#include "killer/KillerNames.h"
#include "killer/ProcessNamesLinux.h"
#include "killer/ProcessWalk.h"

#include <charconv>
#include <csignal>
#include <dirent.h>
#include <optional>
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

std::optional<pid_t> ProcessId(std::string_view entry) {
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(entry.data(), entry.data() + entry.size(), pid);
    if (entry.empty() || error != std::errc() || end != entry.data() + entry.size() || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

bool Matches(int procDir, std::string_view pid, std::string_view name, ProcessNaming naming) {
    const auto processName = ProcessName(procDir, pid, naming);
    return processName && NameMatches(*processName, name);
}

// The process id may have been given to another process since the walk read its name: the pidfd
// pins one process, its name is read again, and the signal goes through the pidfd. If the pinned
// process ended before the second reading, the signal fails, so a name read from a newer process
// under the same id can never lead to a kill.
void TerminateIfStillMatching(int procDir, pid_t pid, std::string_view pidText, std::string_view name,
                              ProcessNaming naming) {
    const int pidfd = PidfdOpen(pid);
    if (pidfd < 0) {
        return;
    }
    if (Matches(procDir, pidText, name, naming)) {
        PidfdSendSignal(pidfd, SIGKILL);
    }
    close(pidfd);
}

void Walk(std::string_view name, ProcessNaming naming) {
    if (name.empty()) {
        return;
    }
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return;
    }
    const int procDir = dirfd(proc);
    while (const dirent* entry = readdir(proc)) {
        const std::string_view pidText = entry->d_name;
        const auto pid = ProcessId(pidText);
        if (pid && Matches(procDir, pidText, name, naming)) {
            TerminateIfStillMatching(procDir, *pid, pidText, name, naming);
        }
    }
    closedir(proc);
}

} // namespace

std::int16_t GetPlatformId() {
    return kPlatformWindowsNT;
}

void KillProcessNT(std::string_view name) {
    Walk(name, ProcessNaming::FileName);
}

void KillProcess9x(std::string_view name) {
    Walk(name, ProcessNaming::FullPath);
}

void ProcessPendingMessages() {
    // No window messages on Linux.
}

} // namespace nuvro::killer
