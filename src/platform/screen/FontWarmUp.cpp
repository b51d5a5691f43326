#include "platform/screen/FontWarmUp.h"

#include <fontconfig/fontconfig.h>
#include <mutex>
#include <thread>

namespace nuvro::screen {

namespace {

std::mutex warmUpGuard;
// A run that ends before its first text still lets the reading finish (jthread joins).
std::jthread warmUp;

} // namespace

// The configuration FcInit loads is the process-wide one that Qt's font database then uses.
void startFontWarmUp() {
    const std::lock_guard lock(warmUpGuard);
    if (!warmUp.joinable()) {
        warmUp = std::jthread([] { FcInit(); });
    }
}

void awaitFontWarmUp() {
    const std::lock_guard lock(warmUpGuard);
    if (warmUp.joinable()) {
        warmUp.join();
    }
}

} // namespace nuvro::screen
