#pragma once

namespace nuvro::popups {

// Makes the pop-ups speak to screen readers through Qt's accessibility bridge. The window is a
// notification named by its title, described by its message and readable as text, line by line as
// the layout wrapped it; the message area reads the same text; the close image is a button named
// "סגור" that a screen reader can press; an alert's link is a link named by its address. Installed
// once, by the first pop-up window.
void installPopupAccessibility();

} // namespace nuvro::popups
