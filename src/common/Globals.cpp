#include "common/Globals.h"

#include "platform/dataaccess/NuvroJumper.h"

namespace nuvro {

Globals::Globals() = default;
Globals::~Globals() = default;

Globals& globals() {
    static Globals g;
    return g;
}

} // namespace nuvro
