#pragma once

#include <QApplication>
#include <memory>

namespace nuvro {

// Starts the window system (the application object) for the program named programName. Where none
// can start, Qt would end the process with a crash signal: instead one line goes to standard
// error and the process ends with exitstatus::NoWindowSystem. Qt's own notes during the start are
// held back and shown only when it succeeds.
void startWindowSystem(std::unique_ptr<QApplication>& app, char* programName);

} // namespace nuvro
