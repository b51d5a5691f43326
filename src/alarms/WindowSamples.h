#pragma once

#include "popups/WindowSample.h"

namespace nuvro::alarms {

// The alarm window as a due case action shows it.
QList<popups::WindowSample> windowSamples();

} // namespace nuvro::alarms
