#pragma once

namespace nuvro::screen {

// Fontconfig reads every configuration file and font cache on its first use, about as long as the
// display platform takes to start. startFontWarmUp has that done on a thread of its own; the
// first text waits for it (FontsReady), so whatever comes between (the database check, loading
// the mail module) runs beside it.
void startFontWarmUp();
void awaitFontWarmUp();

// Declared before a window's first font, it makes the window wait until the fonts are read.
struct FontsReady {
    FontsReady() { awaitFontWarmUp(); }
};

} // namespace nuvro::screen
