/*
 * Answers questions about an X server's top-level windows over its own XCB connection: where a
 * program's windows are, how they stack and what the screen shows. The queries on windows list the
 * root's children afresh, ask for each child's attributes and skip what is not viewable, then
 * match on WM_CLASS or on the override-redirect flag. Nothing is cached between calls, so an
 * answer holds for the moment of the call. Check connected() before any other call: on a failed
 * connection there is no setup to read the root window from.
 */
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace nuvro::testenv {

// Looks at the desktop's windows directly: quick enough to see every step of a slide.
class WindowWatcher {
public:
    // xcb_connect returns an object even when it fails, so the destructor can disconnect in either
    // case and connected() has to tell the two apart. The preferred screen number is not asked
    // for; the methods work on the first screen.
    explicit WindowWatcher(const QString& display)
        : m_c(xcb_connect(display.toLocal8Bit().constData(), nullptr)) {}
    ~WindowWatcher() { xcb_disconnect(m_c); }
    bool connected() const { return xcb_connection_has_error(m_c) == 0; }

    // Mapped top-level windows whose WM_CLASS names the program.
    QList<QRect> mappedWindowsOf(const QByteArray& program) {
        QList<QRect> found;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        // Passing nullptr for the error drops its details: a failed request shows only as a null
        // reply.
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, root), nullptr),
                                           &std::free);
        if (!tree) {
            return found;
        }
        // This points into the memory of the reply, so tree has to stay alive for the whole loop.
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const xcb_window_t w = children[i];
            Reply<xcb_get_window_attributes_reply_t> attrs(
                xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr), &std::free);
            // A window can vanish between the tree reply and this request; its attributes then
            // come back null and it is skipped.
            if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE) {
                continue;
            }
            // The length 64 counts 32-bit units, so up to 256 bytes of the property are read.
            Reply<xcb_get_property_reply_t> cls(
                xcb_get_property_reply(
                    m_c, xcb_get_property(m_c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr),
                &std::free);
            if (!cls) {
                continue;
            }
            const QByteArray value(static_cast<const char*>(xcb_get_property_value(cls.get())),
                                   xcb_get_property_value_length(cls.get()));
            // WM_CLASS holds two strings, each ended by a NUL: "app\0App\0" splits into "app",
            // "App" and an empty piece. A piece must equal the program name exactly, letter case
            // included.
            if (!value.split('\0').contains(program)) {
                continue;
            }
            Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr),
                                              &std::free);
            if (g) {
                // The parent is the root, so x and y are root window pixels, the same coordinates
                // that grab() takes.
                found.append(QRect(g->x, g->y, g->width, g->height));
            }
        }
        return found;
    }

    // Mapped top-level windows that the window manager manages (frames, panels).
    int managedWindowCount() {
        int count = 0;
        forEachViewable([&count](xcb_window_t, const xcb_get_window_attributes_reply_t& attrs) {
            // Override-redirect windows, such as menus and tooltips, bypass the window manager and
            // do not count.
            count += attrs.override_redirect ? 0 : 1;
        });
        return count;
    }

    // The first mapped top-level window of the program, or 0.
    xcb_window_t windowOf(const QByteArray& program) {
        xcb_window_t found = 0;
        forEachViewable([&](xcb_window_t w, const xcb_get_window_attributes_reply_t&) {
            // The walk cannot stop early, so the test on found keeps the first hit, the lowest in
            // the stack, and saves the property requests after it.
            if (found == 0 && classOf(w).split('\0').contains(program)) {
                found = w;
            }
        });
        return found;
    }

    // Puts a window at the bottom of the stack, as another program could.
    void lower(xcb_window_t w) {
        const uint32_t below = XCB_STACK_MODE_BELOW;
        // With no sibling named, BELOW means beneath all the other children of the same parent.
        xcb_configure_window(m_c, w, XCB_CONFIG_WINDOW_STACK_MODE, &below);
        // XCB only queues the request; without the flush it could wait in the buffer while the
        // caller already looks for the effect.
        xcb_flush(m_c);
    }

    // True when no mapped window managed by the window manager lies above the program's window.
    bool aboveManagedWindows(const QByteArray& program) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, root), nullptr),
                                           &std::free);
        if (!tree) {
            return false;
        }
        // Children come bottom to top.
        bool seenProgram = false;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            Reply<xcb_get_window_attributes_reply_t> attrs(
                xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, children[i]), nullptr),
                &std::free);
            if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE) {
                continue;
            }
            // From bottom to top, panel, program, menu gives true, as the menu is
            // override-redirect; program, panel gives false. With several windows of the program
            // the lowest one counts, and its own windows never count as covering it. If none is
            // found the answer is false.
            if (classOf(children[i]).split('\0').contains(program)) {
                seenProgram = true;
            } else if (seenProgram && !attrs->override_redirect) {
                return false;
            }
        }
        return seenProgram;
    }

    // What the screen shows in rect (root window pixels, 24-bit depth), or a null image.
    QImage grab(const QRect& rect) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        // The server refuses a rectangle that reaches outside the root window, which gives a null
        // reply and so a null image. ~0U asks for all colour planes.
        Reply<xcb_get_image_reply_t> reply(
            xcb_get_image_reply(m_c,
                                xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, root,
                                              static_cast<int16_t>(rect.x()), static_cast<int16_t>(rect.y()),
                                              static_cast<uint16_t>(rect.width()),
                                              static_cast<uint16_t>(rect.height()), ~0U),
                                nullptr),
            &std::free);
        if (!reply || reply->depth != 24 ||
            xcb_get_image_data_length(reply.get()) < rect.width() * rect.height() * 4) {
            return {};
        }
        // 32 bits a pixel, the X server's byte order (little-endian here): as QImage's RGB32.
        return QImage(xcb_get_image_data(reply.get()), rect.width(), rect.height(), rect.width() * 4,
                      QImage::Format_RGB32)
            .copy();
    }

private:
    // Visits bottom to top. The attributes belong to a reply freed after each visit, so a visitor
    // must not keep the reference. If the tree cannot be read nothing is visited, and the callers
    // return 0.
    template <typename F> void forEachViewable(F&& visit) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, root), nullptr),
                                           &std::free);
        if (!tree) {
            return;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            Reply<xcb_get_window_attributes_reply_t> attrs(
                xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, children[i]), nullptr),
                &std::free);
            if (attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE) {
                visit(children[i], *attrs);
            }
        }
    }

    // Gives the raw bytes with their NULs, for the caller to split; empty when the property cannot
    // be read.
    QByteArray classOf(xcb_window_t w) {
        Reply<xcb_get_property_reply_t> cls(
            xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr),
            &std::free);
        if (!cls) {
            return {};
        }
        return QByteArray(static_cast<const char*>(xcb_get_property_value(cls.get())),
                          xcb_get_property_value_length(cls.get()));
    }

    // XCB replies are allocated with malloc, so free has to release them. The deleter is a
    // function pointer, which is why each Reply is given &std::free.
    template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
    xcb_connection_t* m_c;
};

} // namespace nuvro::testenv
