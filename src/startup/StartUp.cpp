#include "startup/StartUp.h"

// Placeholder until the verbs land.
namespace nuvro {
int StartUp(const QString&) {
    return 0;
}
} // namespace nuvro
