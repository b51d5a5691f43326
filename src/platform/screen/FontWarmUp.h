#pragma once

#include <thread>

namespace nuvro::screen {

// Fontconfig reads every configuration file and font cache on its first use, about as long as the
// display platform takes to start. An object of this class has that done on a thread of its own
// from its construction; its destruction waits for it, so the first window finds it done.
class FontWarmUp {
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

private:
    std::jthread m_thread;
};

} // namespace nuvro::screen
