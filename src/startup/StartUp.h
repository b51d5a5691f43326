#pragma once

#include <QString>

namespace nuvro {

// The start-up routine for one command line; returns the process exit status when the run
// ends during start-up, or -1 when windows were opened and the event loop must run.
int StartUp(const QString& commandLine);

} // namespace nuvro
