/*
 * Holds the one shared Globals object, built on the first call.
 */
#include "startup/Globals.h"

namespace nuvro {

Globals& globals() {
    static Globals g;
    return g;
}

} // namespace nuvro
