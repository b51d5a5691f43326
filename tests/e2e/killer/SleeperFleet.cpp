/*
 * Starts copies of a sleeping program under chosen names, follows them by process id, and runs the
 * killer program to its end while catching its output. Start copies the sleeper, spawns it and
 * waits until /proc shows the copy running, so a killer started afterwards sees the right name.
 * EndsKilled, IsRunning and the destructor learn of an end through Reap, which stores the wait
 * status in ended_. RunKiller stands apart from the fleet and waits for its own child, but shares
 * Spawn with it.
 */
#include "SleeperFleet.h"

#include <array>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace nuvro::killer::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string RandomSuffix() {
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    // Both ends of this distribution are included, hence the minus one: 36 letters give indexes 0
    // to 35.
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string suffix = "_";
    for (int i = 0; i < 8; ++i) {
        suffix += letters[pick(device)];
    }
    return suffix;
}

fs::path OwnFolder() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

fs::path MakeTempFolder() {
    std::string pattern = (fs::temp_directory_path() / "orvkillproc-test-XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs a writable buffer, and pattern holds the
    // real folder name only after the call.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    return pattern;
}

pid_t Spawn(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& output) {
    std::vector<std::string> argvText{program.string()};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into argvText, so it must be complete before this loop; a later insertion
    // could move the strings.
    for (auto& a : argvText) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // File actions run in the order added: standard output is already the file here, so errors
    // land in the same file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw std::runtime_error("cannot start " + program.string());
    }
    return pid;
}

bool RunsProgram(pid_t pid, const fs::path& program) {
    std::error_code error;
    // With an error code the read does not throw; a process that is gone gives an empty path and
    // so false.
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == program;
}

} // namespace

SleeperFleet::SleeperFleet() : suffix_(RandomSuffix()), folder_(MakeTempFolder()) {}

SleeperFleet::~SleeperFleet() {
    for (const auto& [pid, path] : paths_) {
        if (!ended_.contains(pid)) {
            kill(pid, SIGKILL); // our own unreaped child: the id cannot belong to anybody else
            Reap(pid, true);
        }
    }
    std::error_code error;
    fs::remove_all(folder_, error);
}

pid_t SleeperFleet::Start(const std::string& fileName) {
    // The number of copies started so far names the folder: the first goes to 0, the second to 1.
    const fs::path copyFolder = folder_ / std::to_string(paths_.size());
    fs::create_directory(copyFolder);
    const fs::path copy = copyFolder / fileName;
    fs::copy_file(OwnFolder() / "killer_sleeper", copy);
    const pid_t pid = Spawn(copy, {}, "/dev/null");
    // Recorded before the wait below, so that the destructor also ends a copy whose start is
    // reported as failed.
    paths_[pid] = copy;
    // Until the exec the child still runs the test program; the killer must see the copy.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!RunsProgram(pid, copy)) {
        if (std::chrono::steady_clock::now() > deadline || Reap(pid, false)) {
            throw std::runtime_error("sleeper did not start: " + copy.string());
        }
        std::this_thread::sleep_for(1ms);
    }
    return pid;
}

std::optional<int> SleeperFleet::Reap(pid_t pid, bool wait) {
    // The system hands out a child's status only once. Keeping it lets a test ask again, and keeps
    // the destructor from signalling an id that may have been reused.
    if (const auto known = ended_.find(pid); known != ended_.end()) {
        return known->second;
    }
    int status = 0;
    // Without waiting, waitpid returns 0 while the child still runs; that and an error both give
    // no status.
    if (waitpid(pid, &status, wait ? 0 : WNOHANG) != pid) {
        return std::nullopt;
    }
    ended_[pid] = status;
    return status;
}

bool SleeperFleet::EndsKilled(pid_t pid, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        if (const auto status = Reap(pid, false)) {
            return WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
}

bool SleeperFleet::IsRunning(pid_t pid) {
    return !Reap(pid, false).has_value();
}

KillerRun RunKiller(const std::vector<std::string>& arguments, const fs::path& outputFile) {
    const char* binDir = std::getenv("NUVRO_BIN_DIR");
    if (binDir == nullptr) {
        throw std::runtime_error("NUVRO_BIN_DIR is not set");
    }
    const pid_t pid = Spawn(fs::path(binDir) / "OrvKillProc", arguments, outputFile);
    KillerRun run;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            throw std::runtime_error("OrvKillProc did not end");
        }
        std::this_thread::sleep_for(2ms);
    }
    // An exit with code 3 gives 3, while an end by SIGKILL, signal 9, gives 128 + 9 = 137.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream in(outputFile);
    std::ostringstream text;
    text << in.rdbuf();
    run.output = text.str();
    return run;
}

} // namespace nuvro::killer::testing
