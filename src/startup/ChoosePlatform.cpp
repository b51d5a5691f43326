#include "startup/ChoosePlatform.h"

#include <QByteArray>
#include <QtGlobal>
#include <xcb/xcb.h>

namespace nuvro {

namespace {

bool xDisplayReachable() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        return false;
    }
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
    if (xDisplayReachable()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else if (waylandSession()) {
        qputenv("QT_QPA_PLATFORM", "wayland");
    }
}

} // namespace nuvro
