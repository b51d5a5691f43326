/*
 * Walks the numeric entries of /proc and passes each process whose name matches to a second check,
 * which sends the signal. Both kill functions share this walk and differ only in whether file
 * names or full paths are compared.
 */
#include "killer/KillerNames.h"
#include "killer/PidfdKill.h"
#include "killer/ProcessNamesLinux.h"
#include "killer/ProcessWalk.h"

#include <charconv>
#include <dirent.h>
#include <optional>

namespace nuvro::killer {
namespace {

std::optional<pid_t> ProcessId(std::string_view entry) {
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(entry.data(), entry.data() + entry.size(), pid);
    // The whole entry must be one positive number: "1234" is taken, while "self" and "12a" are
    // not.
    if (entry.empty() || error != std::errc() || end != entry.data() + entry.size() || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

bool Matches(int procDir, std::string_view pid, std::string_view name, ProcessNaming naming) {
    const auto processName = ProcessName(procDir, pid, naming);
    return processName && NameMatches(*processName, name);
}

void Walk(std::string_view name, ProcessNaming naming) {
    if (name.empty()) {
        return;
    }
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return;
    }
    // The descriptor belongs to proc: closedir closes it, so it must not be closed separately or
    // used after the walk.
    const int procDir = dirfd(proc);
    while (const dirent* entry = readdir(proc)) {
        const std::string_view pidText = entry->d_name;
        const auto pid = ProcessId(pidText);
        if (pid && Matches(procDir, pidText, name, naming)) {
            KillIfStillMatching(procDir, *pid, name, naming);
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
