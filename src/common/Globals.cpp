/*
 * Holds the one program-wide instance, built on the first call and shared by reference from then
 * on.
 */
#include "common/Globals.h"

#include "platform/dataaccess/NuvroJumper.h"

namespace nuvro {

Globals::Globals() = default;
Globals::~Globals() = default;
Globals::Globals(Globals&&) noexcept = default;
Globals& Globals::operator=(Globals&&) noexcept = default;

Globals& globals() {
    static Globals g;
    return g;
}

} // namespace nuvro
