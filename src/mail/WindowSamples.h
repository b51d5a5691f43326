#pragma once

#include "popups/WindowSample.h"

namespace nuvro::mail {

// The send and receive progress windows as the user sees them, part way through their work.
QList<popups::WindowSample> windowSamples();

} // namespace nuvro::mail
