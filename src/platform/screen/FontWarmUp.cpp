#include "platform/screen/FontWarmUp.h"

#include <fontconfig/fontconfig.h>

namespace nuvro::screen {

// The configuration FcInit loads is the process-wide one that Qt's font database then uses.
FontWarmUp::FontWarmUp() : m_thread([] { FcInit(); }) {}

FontWarmUp::~FontWarmUp() = default;

} // namespace nuvro::screen
