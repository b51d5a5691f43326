/*
 * Compares two process-killing tools by letting each end the same number of sleeping child
 * processes among many others that must survive. The sleeper program is copied under two names
 * into a temporary folder; the idle group is started once, while RunTool starts a new matching
 * group for each turn, runs one tool and collects every sleeper's exit status. Results go into one
 * set of lists per tool in which the index is the round, and the paired ratios rest on that order.
 * Since the processes are children of this program, their ids stay valid until it has waited for
 * them. Cleanup of the idle group and the folder follows on success and on a caught failure alike.
 */
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// OrvKillProc and `pkill -KILL -x` side by side: 800 idle processes and 200 matching ones are
// running; each tool in turn ends the 200 (started afresh for every run). Reported: the tool's own
// run time and the time until the last of the 200 has ended, as medians over the rounds.
//   killer_bench <OrvKillProc> <sleeper program> [rounds]

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kIdle = 800;
// The printed labels and the error text say 200 and 1,000 in fixed words, so a change here has to
// be made there too.
constexpr int kMatching = 200;

// The argument array points into the strings of command, which only have to last until
// posix_spawnp returns. A name without a slash, such as pkill, is looked up in PATH. The error
// comes back as the return value, not through errno.
pid_t Spawn(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const auto& a : command) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw std::runtime_error("cannot start " + command[0]);
    }
    return pid;
}

// Polls each process's exe link until it names the program, which shows that the new image is in
// place. A link that cannot be read gives an empty path and simply counts as not yet. The kernel
// reports a resolved path, so program has to be absolute and without symbolic links. The 20
// seconds apply to each process separately.
void WaitUntilRunning(const std::vector<pid_t>& pids, const fs::path& program) {
    for (const pid_t pid : pids) {
        std::error_code error;
        const auto deadline = Clock::now() + 20s;
        while (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) != program) {
            if (Clock::now() > deadline) {
                throw std::runtime_error("a sleeper did not start");
            }
            std::this_thread::sleep_for(1ms);
        }
    }
}

// Starts all of them before waiting for the first, so that they come up side by side.
std::vector<pid_t> StartMany(const fs::path& program, int count) {
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i) {
        pids.push_back(Spawn({program.string()}));
    }
    WaitUntilRunning(pids, program);
    return pids;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Sorts its own copy, because the caller's lists must keep their round order for the ratios. With
// an even count it takes the upper of the two middle values: 1, 2, 3, 4 gives 3. The list must not
// be empty.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Both times count from the same start, just before the tool is spawned, so the second includes
// the first.
struct Round {
    double toolSeconds;
    double allEndedSeconds;
    double toolPeakKb; // the tool's maximum resident set
};

Round RunTool(const std::vector<std::string>& command, const fs::path& matching) {
    auto pids = StartMany(matching, kMatching);
    // Taken only when all sleepers are running, which keeps their startup out of the figures.
    const auto start = Clock::now();
    const pid_t tool = Spawn(command);
    int status = 0;
    rusage usage{};
    // Unlike waitpid, wait4 also returns the resource usage of this one child, from which the peak
    // memory is read.
    wait4(tool, &status, 0, &usage);
    const auto toolEnded = Clock::now();
    int killed = 0;
    for (const pid_t pid : pids) {
        int sleeperStatus = 0;
        waitpid(pid, &sleeperStatus, 0);
        // Counts only deaths by SIGKILL. A sleeper the tool missed keeps this loop waiting until
        // it ends by its own alarm, and that different signal leaves the count short, so the round
        // fails.
        killed += WIFSIGNALED(sleeperStatus) && WTERMSIG(sleeperStatus) == SIGKILL;
    }
    const auto allEnded = Clock::now();
    if (killed != kMatching) {
        throw std::runtime_error(command[0] + " ended " + std::to_string(killed) + " of the 200");
    }
    return {Seconds(toolEnded - start), Seconds(allEnded - start), static_cast<double>(usage.ru_maxrss)};
}

// A new suffix per run keeps sleepers of another run from matching by name. Four letters and six
// digits make ten characters, within the limit for pkill -x.
std::string RandomSuffix() {
    std::random_device device;
    std::uniform_int_distribution<int> digit(0, 9);
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        suffix += static_cast<char>('0' + digit(device));
    }
    return suffix;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: killer_bench <OrvKillProc> <sleeper program> [rounds]\n");
        return 2;
    }
    const fs::path killer = fs::absolute(argv[1]);
    // At least one round, so that the medians have a value to work on.
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;

    // mkdtemp replaces the X characters in place, so the pattern has to be a writable string.
    std::string folderPattern = (fs::temp_directory_path() / "killer-bench-XXXXXX").string();
    if (mkdtemp(folderPattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = folderPattern;
    // Short names: pkill -x compares the kernel's name, at most 15 characters.
    const std::string suffix = RandomSuffix();
    const std::string matchingName = "nvbk" + suffix;
    const fs::path idle = folder / ("nvid" + suffix);
    const fs::path matching = folder / matchingName;
    fs::copy_file(argv[2], idle);
    fs::copy_file(argv[2], matching);

    std::vector<pid_t> idlePids;
    int result = 0;
    try {
        idlePids = StartMany(idle, kIdle);
        std::vector<double> killerTimes, killerEnded, killerKb, pkillTimes, pkillEnded, pkillKb;
        for (int round = 0; round < rounds; ++round) {
            // Alternate which tool goes first, so that neither always meets a warmer system.
            for (int turn = 0; turn < 2; ++turn) {
                // Round 0 starts with OrvKillProc, round 1 with pkill. Each tool runs exactly once
                // per round whatever the order.
                if ((round + turn) % 2 == 0) {
                    const auto r = RunTool({killer.string(), matchingName}, matching);
                    killerTimes.push_back(r.toolSeconds);
                    killerEnded.push_back(r.allEndedSeconds);
                    killerKb.push_back(r.toolPeakKb);
                } else {
                    const auto r = RunTool({"pkill", "-KILL", "-x", matchingName}, matching);
                    pkillTimes.push_back(r.toolSeconds);
                    pkillEnded.push_back(r.allEndedSeconds);
                    pkillKb.push_back(r.toolPeakKb);
                }
            }
        }
        for (const pid_t pid : idlePids) {
            int status = 0;
            // With WNOHANG, 0 means the child is still running; any other answer means a process
            // was lost that neither tool should have matched. The check has to precede the cleanup
            // below, which ends these processes itself.
            if (waitpid(pid, &status, WNOHANG) != 0) {
                throw std::runtime_error("an idle process was ended");
            }
        }
        const double killerMedian = Median(killerTimes);
        const double pkillMedian = Median(pkillTimes);
        std::printf("%d idle + %d matching processes, median of %d runs each\n", kIdle, kMatching, rounds);
        std::printf("%-28s %12s %12s\n", "", "OrvKillProc", "pkill -x");
        std::printf("%-28s %9.1f ms %9.1f ms\n", "tool run time", killerMedian * 1e3, pkillMedian * 1e3);
        std::printf("%-28s %9.1f ms %9.1f ms\n", "until all 200 have ended", Median(killerEnded) * 1e3,
                    Median(pkillEnded) * 1e3);
        // The highest peak of all rounds, not a median; ru_maxrss is in KiB on Linux, hence the
        // division.
        const double killerMib = *std::max_element(killerKb.begin(), killerKb.end()) / 1024;
        const double pkillMib = *std::max_element(pkillKb.begin(), pkillKb.end()) / 1024;
        std::printf("%-28s %9.1f MiB %8.1f MiB\n", "peak memory", killerMib, pkillMib);
        // Each round's two run times make one ratio.
        std::vector<double> ratios;
        for (std::size_t i = 0; i < killerTimes.size() && i < pkillTimes.size(); ++i) {
            ratios.push_back(killerTimes[i] / pkillTimes[i]);
        }
        const double ratio = Median(ratios);
        const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("ratio OrvKillProc / pkill (run time), median of paired rounds: %.2f (%.2f-%.2f) "
                    "(target at most 1.50): %s\n",
                    ratio, *low, *high, ratio <= 1.5 ? "met" : "NOT met");
        // One line for bench/run.sh's table.
        std::printf("row\t`OrvKillProc`, end 200 of 1,000 processes\t%.1f ms\tpkill -x %.1f ms\t%.2fx "
                    "(%.2f-%.2f)\t%.1f / %.1f MiB\t<=1.5x\n",
                    killerMedian * 1e3, pkillMedian * 1e3, ratio, *low, *high, killerMib, pkillMib);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "killer_bench: %s\n", error.what());
        result = 1;
    }
    // Waiting after each kill collects the child, so no idle process is left behind when the
    // benchmark ends.
    for (const pid_t pid : idlePids) {
        kill(pid, SIGKILL); // our own children, by id
        waitpid(pid, nullptr, 0);
    }
    fs::remove_all(folder);
    return result;
}
