#pragma once

#include "startup/VerbTargets.h"

#include <QString>
#include <functional>

namespace nuvro {

// How a run ends during start-up. Every failure also prints one line on standard error.
namespace exitstatus {
inline constexpr int Ok = 0;
inline constexpr int VerbFailed = 1;     // an error escaped the verb
inline constexpr int BadCommandLine = 2; // bad encoding, unknown verb, arguments that do not fit
inline constexpr int LogNotWritable = 3; // the activity log cannot be written
inline constexpr int NoDatabase = 4;     // settings unreadable or the office database not reachable
inline constexpr int NoWindowSystem = 5; // no display: the window system cannot start
inline constexpr int RunEventLoop = -1;  // windows are showing: the event loop must run
} // namespace exitstatus

// Starts the window system; called once the command line is on record, so that a run that
// cannot open a window is still logged. Empty where the window system is already there.
using StartWindowSystem = std::function<void()>;

// The start-up routine for one command line; returns the process exit status when the run
// ends during start-up, or exitstatus::RunEventLoop when windows were opened.
int StartUp(const QString& commandLine, const StartWindowSystem& startWindowSystem);

// The same for a program in programDir (its log and its settings), with the verbs leading to targets.
int StartUp(const QString& commandLine, const QString& programDir, VerbTargets targets,
            const StartWindowSystem& startWindowSystem = {});

} // namespace nuvro
