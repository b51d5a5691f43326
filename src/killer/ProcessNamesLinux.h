#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nuvro::killer {

// The executable path of a process from the target of its /proc/PID/exe link: the kernel appends
// " (deleted)" once the file is gone, which is cut off unless a file of that very name exists.
std::string ExecutablePathFromLink(std::string_view linkTarget, bool linkTargetExists);

// The file name part of a path (everything after the last '/').
std::string_view BaseName(std::string_view path);

// How a process is named for matching: by the file name of its executable or by its full path.
enum class ProcessNaming { FileName, FullPath };

// The name of process `pid` under /proc (procDir: an open descriptor of /proc): from its
// executable, or its kernel name where the executable cannot be read. Nothing when the process
// is gone.
std::optional<std::string> ProcessName(int procDir, std::string_view pid, ProcessNaming naming);

} // namespace nuvro::killer
