#pragma once

class QWindow;

namespace nuvro::screen {

// Hands a shown window that bypassed the window manager over to it, where it stands: from then on
// the window manager lists it (so Alt+Tab reaches it), keeps it above other windows and lets it
// take the keyboard when the user switches to it, but does not activate it now. The window becomes
// an ordinary, frameless top-level window. X11 only; elsewhere windows are managed from the start
// and nothing changes.
void listWithWindowManager(QWindow* window);

} // namespace nuvro::screen
