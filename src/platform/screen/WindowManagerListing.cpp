#include "platform/screen/WindowManagerListing.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace nuvro::screen {

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(qstrlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The window that carries the window's user time: Qt keeps it on a helper window where the window
// manager supports that.
xcb_window_t userTimeWindow(xcb_connection_t* c, xcb_window_t window) {
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, atom(c, "_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
            nullptr),
        &std::free);
    if (reply && xcb_get_property_value_length(reply.get()) == sizeof(xcb_window_t)) {
        return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    }
    return window;
}

} // namespace

void listWithWindowManager(QWindow* window) {
    if (window == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
    if (c == nullptr) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    // A window manager takes a window on when it is mapped: unmap, change, map again, all at the
    // same place. Qt's own show and hide are left out so that the widgets see no hide and no show
    // (a screen reader would announce the window a second time).
    xcb_unmap_window(c, id);
    // An ordinary window (the type that window lists and Alt+Tab take everywhere), frameless,
    // above the others; it may take the keyboard once the user switches to it.
    Qt::WindowFlags flags = window->flags();
    flags &= ~(Qt::WindowType_Mask | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
    window->setFlags(flags | Qt::Window);
    // A tool window was made transient for the program; an ordinary one stands alone.
    xcb_delete_property(c, id, XCB_ATOM_WM_TRANSIENT_FOR);
    // User time 0: the window manager maps it without giving it the focus.
    const uint32_t never = 0;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, userTimeWindow(c, id), atom(c, "_NET_WM_USER_TIME"),
                        XCB_ATOM_CARDINAL, 32, 1, &never);
    xcb_map_window(c, id);
    xcb_flush(c);
}

} // namespace nuvro::screen
