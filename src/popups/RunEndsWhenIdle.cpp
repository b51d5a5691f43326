/*
 * Ends the run from the event loop: a check queued by scheduleIdleCheck calls the stored action
 * if, by then, no hold is left and no pop-up is active.
 */
#include "popups/RunEndsWhenIdle.h"

#include "popups/PopupFrame.h"

#include <QCoreApplication>
#include <QTimer>

namespace nuvro::popups {

namespace {

std::function<void()>& idleAction() {
    static std::function<void()> action = [] { QCoreApplication::exit(0); };
    return action;
}

int& holds() {
    static int count = 0;
    return count;
}

} // namespace

// An empty function is allowed and turns the check into a no-op, since the action is tested before
// it is called.
void setIdleAction(std::function<void()> action) {
    idleAction() = std::move(action);
}

void scheduleIdleCheck() {
    if (QCoreApplication::instance() == nullptr) {
        return;
    }
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (holds() == 0 && !PopupFrame::anyActive() && idleAction()) {
            idleAction()();
        }
    });
}

RunHold::RunHold() {
    ++holds();
}

RunHold::~RunHold() {
    --holds();
    scheduleIdleCheck();
}

} // namespace nuvro::popups
