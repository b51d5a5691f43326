/*
 * Checks how a Linux process is named: by the target of its exe link under /proc, as a full path
 * or a file name, or by its kernel name if that link cannot be read. The text helpers get fixed
 * strings, while ProcessName is run on the test process itself and on a forked child.
 */
#include "killer/ProcessNamesLinux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nuvro::killer {
namespace {

// Linux adds " (deleted)" to the link of a removed executable, but a real file name may end the
// same way. Only one mark is cut, and only with its leading space.
TEST(ExecutablePathFromLink, CutsTheDeletedMarkOnlyWhenNoSuchFileExists) {
    EXPECT_EQ(ExecutablePathFromLink("/opt/office/NuvroAlerts", true), "/opt/office/NuvroAlerts");
    EXPECT_EQ(ExecutablePathFromLink("/opt/office/NuvroAlerts (deleted)", false), "/opt/office/NuvroAlerts");
    EXPECT_EQ(ExecutablePathFromLink("/opt/a (deleted)", true), "/opt/a (deleted)");
    EXPECT_EQ(ExecutablePathFromLink("/opt/a (deleted) (deleted)", false), "/opt/a (deleted)");
    EXPECT_EQ(ExecutablePathFromLink("/opt/a(deleted)", false), "/opt/a(deleted)");
}

TEST(BaseName, IsTheTextAfterTheLastSlash) {
    EXPECT_EQ(BaseName("/opt/office/NuvroAlerts"), "NuvroAlerts");
    EXPECT_EQ(BaseName("NuvroAlerts"), "NuvroAlerts");
    EXPECT_EQ(BaseName("/opt/office/"), "");
}

TEST(ProcessName, NamesAProcessByItsExecutableOrNothingWhenItIsGone) {
    const int procDir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(procDir, 0);
    const std::string self = std::to_string(getpid());
    char path[4096] = {};
    // readlink writes no terminating zero, so the buffer starts zeroed and its last byte is held
    // back.
    ASSERT_GT(readlink("/proc/self/exe", path, sizeof(path) - 1), 0);
    EXPECT_EQ(ProcessName(procDir, self, ProcessNaming::FullPath), std::string(path));
    EXPECT_EQ(ProcessName(procDir, self, ProcessNaming::FileName), std::string(BaseName(path)));
    // Above the highest process id Linux can assign, so there is no such entry.
    EXPECT_EQ(ProcessName(procDir, "999999999", ProcessNaming::FileName), std::nullopt);
    close(procDir);
}

TEST(ProcessName, FallsBackToTheKernelNameWhenTheExecutableCannotBeRead) {
    // A zombie keeps its kernel name but no longer has an executable to read.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        prctl(PR_SET_NAME, "zombie-name");
        // Leaves without running the exit handlers or flushing the buffers copied from the test
        // process.
        _exit(0);
    }
    const int procDir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    siginfo_t info{};
    // WNOWAIT waits for the exit without reaping the child, so it is still a zombie when its name
    // is read. The later waitpid reaps it.
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(ProcessName(procDir, std::to_string(child), ProcessNaming::FileName), "zombie-name");
    waitpid(child, nullptr, 0);
    close(procDir);
}

} // namespace
} // namespace nuvro::killer
