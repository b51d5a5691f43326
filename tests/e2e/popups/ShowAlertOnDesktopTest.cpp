#include "VirtualDesktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

namespace {

// Looks at the desktop's windows directly: quick enough to see every step of a slide.
class WindowWatcher {
public:
    explicit WindowWatcher(const QString& display)
        : m_c(xcb_connect(display.toLocal8Bit().constData(), nullptr)) {}
    ~WindowWatcher() { xcb_disconnect(m_c); }
    bool connected() const { return xcb_connection_has_error(m_c) == 0; }

    // Mapped top-level windows whose WM_CLASS names the program.
    QList<QRect> mappedWindowsOf(const QByteArray& program) {
        QList<QRect> found;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, root), nullptr),
                                           &std::free);
        if (!tree) {
            return found;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const xcb_window_t w = children[i];
            Reply<xcb_get_window_attributes_reply_t> attrs(
                xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr), &std::free);
            if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE) {
                continue;
            }
            Reply<xcb_get_property_reply_t> cls(
                xcb_get_property_reply(
                    m_c, xcb_get_property(m_c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr),
                &std::free);
            if (!cls) {
                continue;
            }
            const QByteArray value(static_cast<const char*>(xcb_get_property_value(cls.get())),
                                   xcb_get_property_value_length(cls.get()));
            if (!value.split('\0').contains(program)) {
                continue;
            }
            Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr),
                                              &std::free);
            if (g) {
                found.append(QRect(g->x, g->y, g->width, g->height));
            }
        }
        return found;
    }

    // Mapped top-level windows that the window manager manages (frames, panels).
    int managedWindowCount() {
        int count = 0;
        forEachViewable([&count](xcb_window_t, const xcb_get_window_attributes_reply_t& attrs) {
            count += attrs.override_redirect ? 0 : 1;
        });
        return count;
    }

    // The first mapped top-level window of the program, or 0.
    xcb_window_t windowOf(const QByteArray& program) {
        xcb_window_t found = 0;
        forEachViewable([&](xcb_window_t w, const xcb_get_window_attributes_reply_t&) {
            if (found == 0 && classOf(w).split('\0').contains(program)) {
                found = w;
            }
        });
        return found;
    }

    // Puts a window at the bottom of the stack, as another program could.
    void lower(xcb_window_t w) {
        const uint32_t below = XCB_STACK_MODE_BELOW;
        xcb_configure_window(m_c, w, XCB_CONFIG_WINDOW_STACK_MODE, &below);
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
            if (classOf(children[i]).split('\0').contains(program)) {
                seenProgram = true;
            } else if (seenProgram && !attrs->override_redirect) {
                return false;
            }
        }
        return seenProgram;
    }

private:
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

    template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
    xcb_connection_t* m_c;
};

TEST(ShowAlertOnDesktop, SlidesIntoTheCornerAboveThePanelLeavesAndTheRunEnds) {
    nuvro::testenv::VirtualDesktop desktop;
    ASSERT_TRUE(desktop.start()) << desktop.error().toStdString();

    // The program in a folder of its own: its log and embedded database are made beside it.
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("NuvroAlerts"));
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("NUVRO_BIN_DIR") + QStringLiteral("/NuvroAlerts"), program));

    QProcess run;
    run.setProcessEnvironment(desktop.environment());
    run.start(program, {QStringLiteral("ShowAlert;1;ההודעה נשלחה ללקוח בהצלחה;הודעה;;200")});
    ASSERT_TRUE(run.waitForStarted());

    // Watch the window until it has come and gone.
    WindowWatcher watcher(desktop.display());
    ASSERT_TRUE(watcher.connected());
    QList<QRect> seen;
    QElapsedTimer clock;
    clock.start();
    bool gone = false;
    while (clock.elapsed() < 30000) {
        const QList<QRect> windows = watcher.mappedWindowsOf("NuvroAlerts");
        ASSERT_LE(windows.size(), 1);
        if (!windows.isEmpty()) {
            seen.append(windows.first());
        } else if (!seen.isEmpty()) {
            gone = true;
            break;
        }
        if (run.state() == QProcess::NotRunning) {
            break;
        }
        QThread::msleep(2);
    }
    ASSERT_FALSE(seen.isEmpty()) << "no window appeared; stderr: "
                                 << run.readAllStandardError().toStdString();
    EXPECT_TRUE(gone) << "the window did not leave";

    // At rest: right edge on the screen's right edge, bottom edge on the work area's bottom or
    // up to 99 twips (6 pixels) above it; the panel stays uncovered.
    QRect rest = seen.first();
    for (const QRect& r : seen) {
        if (r.y() < rest.y()) {
            rest = r;
        }
    }
    const int workAreaBottom = desktop.screenHeight() - desktop.panelHeight();
    EXPECT_EQ(rest.size(), QSize(239, 158));
    EXPECT_EQ(rest.right() + 1, desktop.screenWidth());
    EXPECT_LE(rest.bottom() + 1, workAreaBottom);
    EXPECT_GE(rest.bottom() + 1, workAreaBottom - 6);
    EXPECT_GE(seen.count(rest), 3) << "the window did not rest there";
    // It came up from below and went back down.
    EXPECT_GT(seen.first().y(), rest.y());
    EXPECT_GT(seen.last().y(), rest.y());

    // With nothing left to show, the run ends by itself.
    ASSERT_TRUE(run.waitForFinished(10000)) << "the run did not end by itself";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
}

TEST(ShowAlertOnDesktop, StaysAboveAWindowOpenedAndActivatedLater) {
    nuvro::testenv::VirtualDesktop desktop;
    ASSERT_TRUE(desktop.start()) << desktop.error().toStdString();
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("NuvroAlerts"));
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("NUVRO_BIN_DIR") + QStringLiteral("/NuvroAlerts"), program));
    WindowWatcher watcher(desktop.display());
    ASSERT_TRUE(watcher.connected());

    QProcess run; // Duration -2: rests until closed
    run.setProcessEnvironment(desktop.environment());
    run.start(program, {QStringLiteral("ShowAlert;1;message;title;;-2")});
    QElapsedTimer clock;
    clock.start();
    QRect rest;
    while (clock.elapsed() < 30000) {
        const QList<QRect> windows = watcher.mappedWindowsOf("NuvroAlerts");
        if (!windows.isEmpty() && windows.first() == rest) {
            break; // stopped moving
        }
        rest = windows.isEmpty() ? QRect() : windows.first();
        QThread::msleep(100);
    }
    ASSERT_TRUE(rest.isValid()) << "no window came to rest";

    // A managed window over the same corner, which the window manager maps and focuses.
    const int managedBefore = watcher.managedWindowCount();
    QProcess other;
    other.setProcessEnvironment(desktop.environment());
    other.start(
        QStringLiteral("xmessage"),
        {"-geometry", QStringLiteral("400x300+%1+%2").arg(rest.x() - 100).arg(rest.y() - 100), "covering"});
    ASSERT_TRUE(other.waitForStarted());
    bool mapped = false;
    for (int i = 0; i < 300 && !mapped; ++i) {
        mapped = watcher.managedWindowCount() > managedBefore;
        QThread::msleep(50);
    }
    ASSERT_TRUE(mapped) << "the other window did not appear";
    QThread::msleep(500); // let the window manager finish stacking it
    EXPECT_TRUE(watcher.aboveManagedWindows("NuvroAlerts"));

    // The check itself tells a covered pop-up apart.
    watcher.lower(watcher.windowOf("NuvroAlerts"));
    EXPECT_FALSE(watcher.aboveManagedWindows("NuvroAlerts"));

    other.kill();
    other.waitForFinished();
    run.kill();
    run.waitForFinished();
}

} // namespace
