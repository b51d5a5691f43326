#include "popups/OpenAlert.h"

// Placeholder until the pop-up frame lands: nothing is shown yet.
namespace nuvro::popups {
void openAlert(const QString&, const QString&, qint32) {}
bool anyPopupActive() { return false; }
} // namespace nuvro::popups
