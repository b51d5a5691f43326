#include "platform/screen/WindowManagerListing.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace nuvro::screen {

namespace {

using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(qstrlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

PropertyReply property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    return {xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 64), nullptr),
            &std::free};
}

// The 32-bit values of a property (empty when it is missing or of another type).
std::vector<uint32_t> values32(const PropertyReply& reply) {
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return {data, data + xcb_get_property_value_length(reply.get()) / 4};
}

// The window that carries the window's user time: Qt keeps it on a helper window where the window
// manager supports that.
xcb_window_t userTimeWindow(xcb_connection_t* c, xcb_window_t window) {
    const std::vector<uint32_t> helper =
        values32(property(c, window, atom(c, "_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW));
    return helper.empty() ? window : helper.front();
}

// Above the others, in the two names window managers know it by.
std::array<xcb_atom_t, 2> aboveStates(xcb_connection_t* c) {
    return {atom(c, "_NET_WM_STATE_ABOVE"), atom(c, "_NET_WM_STATE_STAYS_ON_TOP")};
}

// Whether the window manager has taken the window on: it then marks it as a normal (shown) window.
constexpr uint32_t kNormalState = 1;

bool managed(xcb_connection_t* c, xcb_window_t window) {
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    const std::vector<uint32_t> state = values32(property(c, window, wmState, wmState));
    return !state.empty() && state.front() == kNormalState;
}

bool keptAbove(xcb_connection_t* c, xcb_window_t window) {
    const std::vector<uint32_t> states =
        values32(property(c, window, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM));
    return std::find(states.begin(), states.end(), aboveStates(c)[0]) != states.end();
}

// A managed window's state is changed by asking the window manager (a change of the property is
// not seen by it then).
void askToKeepAbove(xcb_connection_t* c, xcb_window_t window, xcb_window_t root) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(c, "_NET_WM_STATE");
    const auto above = aboveStates(c);
    event.data.data32[0] = 1; // add
    event.data.data32[1] = above[0];
    event.data.data32[2] = above[1];
    event.data.data32[3] = 1; // asked by an application
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

// Runs step() from the event loop every interval until it returns true or the tries run out, then
// done(); nothing waits for the window manager. Ends with the window.
void poll(QWindow* window, int intervalMs, int tries, std::function<bool()> step,
          std::function<void()> done) {
    auto* timer = new QTimer(window);
    timer->setInterval(intervalMs);
    auto left = std::make_shared<int>(tries);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, left, step = std::move(step), done = std::move(done)] {
                         if (!step() && --*left > 0) {
                             return;
                         }
                         timer->deleteLater();
                         done();
                     });
    timer->start();
}

// Some window managers (mutter) drop the state of a window that bypassed them when it is unmapped:
// once the window is managed, the state is asked for again where it went missing.
void keepAboveOnceManaged(QWindow* window, xcb_connection_t* c, xcb_window_t id, xcb_window_t root) {
    constexpr int kIntervalMs = 20;
    constexpr int kTries = 250; // five seconds for a window manager on a loaded machine
    poll(
        window, kIntervalMs, kTries, [c, id] { return managed(c, id); },
        [c, id, root] {
            if (managed(c, id) && !keptAbove(c, id)) {
                askToKeepAbove(c, id, root);
            }
        });
}

// Asks the window manager for the frame it would give the window: it answers by a property once it
// has handled every event before the request, the unmapping among them.
void requestFrameExtents(xcb_connection_t* c, xcb_window_t id, xcb_window_t root) {
    xcb_delete_property(c, id, atom(c, "_NET_FRAME_EXTENTS"));
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
}

bool frameExtentsKnown(xcb_connection_t* c, xcb_window_t id) {
    return !values32(property(c, id, atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL)).empty();
}

// Maps the withdrawn window as a managed one: above the others, without taking the keyboard.
void mapManaged(QWindow* window, xcb_connection_t* c, xcb_window_t id, xcb_window_t root) {
    if (!window->isVisible()) {
        return; // closed meanwhile
    }
    // The state of a window about to be mapped is its property (Qt, taking the window for mapped,
    // asked for it by a message, which a window manager ignores for a window it does not manage).
    const auto above = aboveStates(c);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(above.size()), above.data());
    // User time 0: the window manager maps it without giving it the focus.
    const uint32_t never = 0;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, userTimeWindow(c, id), atom(c, "_NET_WM_USER_TIME"),
                        XCB_ATOM_CARDINAL, 32, 1, &never);
    xcb_map_window(c, id);
    xcb_flush(c);
    keepAboveOnceManaged(window, c, id, root);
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
    // Mapped again only once the window manager has let the unmapped window go: a compositor that
    // still holds it (KWin) takes the new window on, but never lets it take the keyboard.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    requestFrameExtents(c, id, root);
    xcb_flush(c);
    constexpr int kIntervalMs = 10;
    constexpr int kTries = 100; // a window manager that never answers: map after a second
    poll(
        window, kIntervalMs, kTries, [c, id] { return frameExtentsKnown(c, id); },
        [window, c, id, root] { mapManaged(window, c, id, root); });
}

} // namespace nuvro::screen
