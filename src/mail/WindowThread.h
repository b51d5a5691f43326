#pragma once

#include <functional>

namespace nuvro::mail {

// The mail work runs on a thread of its own; what it shows (message boxes, the error report, the
// alert window) and the window thread's own objects are handled on the window thread.
// Runs fn there and waits for it, an exception included; on the window thread itself (or with no
// application) fn runs at once. What was posted to the window thread before runs first.
void onWindowThread(const std::function<void()>& fn);

// Runs fn on the window thread later, after what was posted before; returns at once.
void postToWindowThread(std::function<void()> fn);

} // namespace nuvro::mail
