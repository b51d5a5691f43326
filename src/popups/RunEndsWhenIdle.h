#pragma once

#include <functional>

namespace nuvro::popups {

// A run ends by itself (status 0) once none of its pop-ups is visible and none has a timer
// running. Checked from the event loop after a window hides, so that a window hidden and shown
// again within one event does not end the run.
void scheduleIdleCheck();

// What happens when the run is idle; by default the event loop quits with status 0.
// Tests that run their own event loops put something harmless here.
void setIdleAction(std::function<void()> action);

// Work that must end before the run does (a routine on a thread of its own) holds the run open
// while it lasts, hidden windows or not; when the last hold lets go the run is checked again.
// Made and dropped on the window thread.
class RunHold {
public:
    RunHold();
    ~RunHold();
    RunHold(const RunHold&) = delete;
    RunHold& operator=(const RunHold&) = delete;
};

} // namespace nuvro::popups
