#pragma once

#include <chrono>

namespace nuvro::popups {

// One timer tick of the pop-ups. The windows were written for timers that fire at the platform's
// resolution (about 1/64 s); every count in the frame is a count of these ticks.
inline constexpr std::chrono::milliseconds kTick{16};

} // namespace nuvro::popups
