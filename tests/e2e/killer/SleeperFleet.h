#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace nuvro::killer::testing {

// Copies of the sleeping test program, each started under a file name of the test's choosing in
// a temporary folder of its own. Every name a test uses carries suffix(), unique to this fleet,
// so that the killer, given such a name, can only hit this fleet's processes. Whatever still runs
// when the fleet goes is killed by its process id and reaped.
class SleeperFleet {
public:
    SleeperFleet();
    ~SleeperFleet();
    SleeperFleet(const SleeperFleet&) = delete;
    SleeperFleet& operator=(const SleeperFleet&) = delete;

    const std::string& suffix() const { return suffix_; }
    const std::filesystem::path& folder() const { return folder_; }

    // Starts a copy named fileName (in a folder of its own, so that names differing only in
    // letter case can run side by side) and returns once the process runs that copy.
    pid_t Start(const std::string& fileName);
    std::filesystem::path PathOf(pid_t pid) const { return paths_.at(pid); }

    // True when the process ended by SIGKILL within the time given.
    bool EndsKilled(pid_t pid, std::chrono::milliseconds within = std::chrono::seconds(10));
    bool IsRunning(pid_t pid);

private:
    std::optional<int> Reap(pid_t pid, bool wait);

    std::string suffix_;
    std::filesystem::path folder_;
    std::map<pid_t, std::filesystem::path> paths_;
    std::map<pid_t, int> ended_;
};

// Runs the built OrvKillProc with the arguments given and waits for it.
struct KillerRun {
    int exitStatus = -1;
    std::string output;
};
KillerRun RunKiller(const std::vector<std::string>& arguments, const std::filesystem::path& outputFile);

} // namespace nuvro::killer::testing
