#include "startup/ChoosePlatform.h"

#include <QByteArray>
#include <QtGlobal>
#include <xcb/xcb.h>

namespace nuvro {

namespace {

// A trial connection costs a round trip to the X server; it is made only in a Wayland session,
// where DISPLAY may name an XWayland that does not answer.
bool xDisplayReachable() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

bool waylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qgetenv("XDG_SESSION_TYPE") == QByteArrayLiteral("wayland");
}

} // namespace

void choosePlatform() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        return;
    }
    const bool hasX = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (!waylandSession()) {
        // X alone: nothing else to choose, and Qt's own connection finds out whether it answers.
        if (hasX) {
            qputenv("QT_QPA_PLATFORM", "xcb");
        }
        return;
    }
    qputenv("QT_QPA_PLATFORM", hasX && xDisplayReachable() ? "xcb" : "wayland");
}

} // namespace nuvro
