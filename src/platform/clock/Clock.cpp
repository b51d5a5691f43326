/*
 * Hands out the clock in use through one process-wide pointer; while it is null, the system clock
 * answers.
 */
#include "platform/clock/Clock.h"

namespace nuvro {

namespace {
class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

const SystemClock kSystemClock;
const Clock* gInstalled = nullptr;
} // namespace

const Clock& Clock::current() {
    return gInstalled ? *gInstalled : kSystemClock;
}

void Clock::install(const Clock* clock) {
    gInstalled = clock;
}

} // namespace nuvro
