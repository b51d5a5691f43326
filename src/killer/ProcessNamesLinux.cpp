/*
 * Finds the name of a process under /proc, preferring the target of its exe link and falling back
 * to its comm file when that link cannot be read. The lookups start from the caller's open
 * directory descriptor, and a name that neither source yields comes back as nullopt.
 */
#include "killer/ProcessNamesLinux.h"

#include <array>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvro::killer {
namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

std::optional<std::string> ReadLink(int dir, const std::string& path) {
    std::array<char, PATH_MAX + 1> buffer{};
    const ssize_t length = readlinkat(dir, path.c_str(), buffer.data(), buffer.size());
    // readlinkat neither terminates the text nor reports truncation, so a result that fills the
    // whole buffer counts as cut off and is rejected.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        return std::nullopt;
    }
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::optional<std::string> KernelName(int dir, const std::string& pid) {
    const int fd = openat(dir, (pid + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::array<char, 64> buffer{};
    const ssize_t length = read(fd, buffer.data(), buffer.size());
    close(fd);
    if (length <= 0) {
        return std::nullopt;
    }
    std::string name(buffer.data(), static_cast<std::size_t>(length));
    // The kernel ends comm with a newline, which would otherwise keep the name from matching by
    // its ending.
    if (name.ends_with('\n')) {
        name.pop_back();
    }
    return name;
}

} // namespace

std::string ExecutablePathFromLink(std::string_view linkTarget, bool linkTargetExists) {
    if (!linkTargetExists && linkTarget.ends_with(kDeletedSuffix)) {
        linkTarget.remove_suffix(kDeletedSuffix.size());
    }
    return std::string(linkTarget);
}

std::string_view BaseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> ProcessName(int procDir, std::string_view pid, ProcessNaming naming) {
    const std::string pidText(pid);
    if (const auto target = ReadLink(procDir, pidText + "/exe")) {
        struct stat info = {};
        // stat runs only for a target with the suffix: "/opt/a (deleted)" stays whole if a file of
        // that name exists and becomes "/opt/a" if not.
        const bool exists = !target->ends_with(kDeletedSuffix) || stat(target->c_str(), &info) == 0;
        std::string path = ExecutablePathFromLink(*target, exists);
        if (naming == ProcessNaming::FullPath) {
            return path;
        }
        return std::string(BaseName(path));
    }
    return KernelName(procDir, pidText);
}

} // namespace nuvro::killer
