#pragma once

namespace nuvro {

// Picks Qt's display platform before the application object exists. Pop-ups place themselves,
// which X11 allows and Wayland does not: whenever an X display answers (XWayland included) the
// X11 platform is used; in a Wayland session without one, Wayland. QT_QPA_PLATFORM, when set,
// wins. Without either, Qt's own choice stands (and reports the missing display).
void choosePlatform();

} // namespace nuvro
