/*
 * Starts sleeper processes, lets the killer loose on them and checks which end and which go on
 * running. A SleeperFleet supplies the processes, a folder for output and a suffix, which Named
 * puts into both process names and killer arguments so that the two agree. The first three tests
 * run the killer through RunKiller, while the last two call its functions directly from the test
 * process. A survivor is checked only after a pause of 100 ms, because a signal may take a moment
 * to show.
 */
#include "SleeperFleet.h"
#include "killer/PidfdKill.h"
#include "killer/ProcessWalk.h"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace nuvro::killer::testing {
namespace {

using namespace std::chrono_literals;

// In names and arguments, '@' stands for the fleet's suffix and '#' for it in capitals.
std::string Named(std::string text, const std::string& suffix) {
    std::string upper = suffix;
    // The lambda takes unsigned char because toupper is undefined for negative char values.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    // With the suffix "x7b", "Alpha@" becomes "Alphax7b" and "NUVROALERTS#" becomes
    // "NUVROALERTSX7B".
    for (auto [mark, replacement] : {std::pair{'@', suffix}, std::pair{'#', upper}}) {
        for (auto pos = text.find(mark); pos != std::string::npos; pos = text.find(mark, pos)) {
            text.replace(pos, 1, replacement);
            // Continues behind the inserted text, so a suffix that held the mark itself could not
            // make the loop endless.
            pos += replacement.size();
        }
    }
    return text;
}

struct Sleeper {
    const char* fileName;
    bool killed;
};

struct KillerCase {
    // Becomes part of the test's name, so GoogleTest needs it unique and made of letters and
    // digits only.
    const char* title;
    std::vector<std::string> arguments;
    std::vector<Sleeper> sleepers;
};

// GoogleTest finds this by argument-dependent lookup and prints the title for a failing case, so
// it must stay in the namespace of KillerCase.
void PrintTo(const KillerCase& c, std::ostream* out) {
    *out << c.title;
}

class KillerOnCommandLine : public ::testing::TestWithParam<KillerCase> {};

TEST_P(KillerOnCommandLine, EndsExactlyTheMatchingProcessesAndSaysNothing) {
    const auto& param = GetParam();
    SleeperFleet fleet;
    // Keyed by process id, since a case may start several sleepers with the same file name.
    std::vector<std::pair<pid_t, Sleeper>> started;
    for (const auto& sleeper : param.sleepers) {
        started.emplace_back(fleet.Start(Named(sleeper.fileName, fleet.suffix())), sleeper);
    }
    std::vector<std::string> arguments;
    for (const auto& a : param.arguments) {
        arguments.push_back(Named(a, fleet.suffix()));
    }

    const auto run = RunKiller(arguments, fleet.folder() / "killer-output.txt");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "");

    for (const auto& [pid, sleeper] : started) {
        if (sleeper.killed) {
            EXPECT_TRUE(fleet.EndsKilled(pid)) << sleeper.fileName << " should have been killed";
        }
    }
    // A wrong kill would have been sent before the killer ended; give it a moment to land.
    std::this_thread::sleep_for(100ms);
    for (const auto& [pid, sleeper] : started) {
        if (!sleeper.killed) {
            EXPECT_TRUE(fleet.IsRunning(pid)) << sleeper.fileName << " should still run";
        }
    }
}

// The killed flags spell out the matching rule: a process name must end with a given name, in any
// letter case. Only the first comma separates, so "Alpha@,Beta@,Gamma@" gives "Alpha@" and
// "Beta@,Gamma@", and the process "Beta@" survives. An empty name, as in ",Beta@", matches
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, KillerOnCommandLine,
    ::testing::Values(
        KillerCase{"OneNameEndsEveryCopyWhoseNameEndsWithIt",
                   {"NuvroAlerts@"},
                   {{"NuvroAlerts@", true},
                    {"NuvroAlerts@", true},
                    {"NUVROALERTS#", true},
                    {"XNuvroAlerts@", true},
                    {"NuvroAlerts@.bak", false},
                    {"Alerts@", false},
                    {"Other@", false}}},
        KillerCase{
            "NameInOtherLetterCase", {"nUVROalerts#"}, {{"NuvroAlerts@", true}, {"NuvroAlerts@.bak", false}}},
        KillerCase{"TwoNames", {"Alpha@,Beta@"}, {{"Alpha@", true}, {"Beta@", true}, {"Gamma@", false}}},
        KillerCase{"TrailingCommaMatchesNothingMore", {"Alpha@,"}, {{"Alpha@", true}, {"Beta@", false}}},
        KillerCase{"LeadingComma", {",Beta@"}, {{"Alpha@", false}, {"Beta@", true}}},
        KillerCase{"FurtherCommasBelongToTheSecondName",
                   {"Alpha@,Beta@,Gamma@"},
                   {{"Alpha@", true}, {"Beta@", false}, {"Gamma@", false}}},
        KillerCase{"EmptyArgument", {""}, {{"Alpha@", false}}},
        KillerCase{"NoArgument", {}, {{"Alpha@", false}}}),
    [](const auto& testCase) { return std::string(testCase.param.title); });

// --help and --version answer and end; a process whose name ends with the option is not touched.
TEST(KillerOptions, AnswerAndEndNothing) {
    for (const std::string option : {"--help", "--version"}) {
        SleeperFleet fleet;
        // The '@' stays as it is here, since Named is not called; what counts is that the name
        // ends with the option.
        const pid_t bystander = fleet.Start("sleeper@" + option);
        const auto run = RunKiller({option}, fleet.folder() / "out.txt");
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_NE(run.output.find(option == "--help" ? "Usage: OrvKillProc NAME" : "OrvKillProc 1."),
                  std::string::npos)
            << run.output;
        std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(fleet.IsRunning(bystander)) << option;
    }
}

TEST(KillerRunOnDeletedProgram, EndsAProcessWhoseExecutableWasRemoved) {
    // An update replaces the program while old copies still run: they must end all the same.
    SleeperFleet fleet;
    const pid_t old = fleet.Start(Named("NuvroAlerts@", fleet.suffix()));
    // The process lives on without its file, but Linux then shows " (deleted)" behind the path in
    // its /proc exe link.
    std::filesystem::remove(fleet.PathOf(old));
    const auto run = RunKiller({Named("NuvroAlerts@", fleet.suffix())}, fleet.folder() / "out.txt");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(fleet.EndsKilled(old));
}

TEST(KillProcess9x, MatchesTheFullPathWhereKillProcessNTMatchesTheFileName) {
    SleeperFleet fleet;
    const pid_t pid = fleet.Start(Named("Alpha@", fleet.suffix()));
    // Folder name and file name joined by a slash, such as "folder/Alphax7b": a full path can end
    // with this, a bare file name cannot.
    const std::string pathTail =
        (fleet.PathOf(pid).parent_path().filename() / fleet.PathOf(pid).filename()).string();

    // The call that must spare the sleeper comes first, as the second one needs it alive.
    KillProcessNT(pathTail);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(fleet.IsRunning(pid));

    KillProcess9x(pathTail);
    EXPECT_TRUE(fleet.EndsKilled(pid));
}

TEST(KillIfStillMatching, ReadsTheNameAgainBeforeTheSignal) {
    // The walk's first reading may belong to a process that has since given its id away: the
    // process found under that id now is killed only if it matches too.
    SleeperFleet fleet;
    const pid_t pid = fleet.Start(Named("Alpha@", fleet.suffix()));
    const int procDir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(procDir, 0);

    // The sleeper runs as "Alpha@", so asking for "Beta@" under its id plays the part of an id
    // that now belongs to another program.
    KillIfStillMatching(procDir, pid, Named("Beta@", fleet.suffix()), ProcessNaming::FileName);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(fleet.IsRunning(pid));

    KillIfStillMatching(procDir, pid, Named("Alpha@", fleet.suffix()), ProcessNaming::FileName);
    EXPECT_TRUE(fleet.EndsKilled(pid));
    close(procDir);
}

} // namespace
} // namespace nuvro::killer::testing
