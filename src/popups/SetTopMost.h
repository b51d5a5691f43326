#pragma once

class QWindow;

namespace nuvro::popups {

// Keeps the window above all others (or stops doing so). Without a native window it does nothing.
void SetTopMost(QWindow* hwnd, bool bTopMost);

} // namespace nuvro::popups
