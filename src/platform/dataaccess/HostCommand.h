#pragma once

#include <QString>

namespace nuvro::data {

// Starts the office application's command for one case action, detached and without a
// shell: the command line is split as a shell would split it (quotes group words), and
// the action id is appended as one more argument. An empty command does nothing.
// Throws nuvro::Error when the program cannot be started.
void runHostCommand(const QString& commandLine, qint32 actId);

} // namespace nuvro::data
