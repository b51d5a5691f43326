#pragma once

// A desktop compositor for e2e tests, over gnome-session.sh or kwin-session.sh in this folder:
// GNOME Shell or KWin, headless, with XWayland. Start it, pass environment() to the programs under
// test (X clients of XWayland, as on an office desktop), press keys through the compositor's own
// input with keys(), and let the destructor stop it.
//
//   nuvro::testenv::CompositorSession kwin(nuvro::testenv::CompositorSession::Kwin);
//   ASSERT_TRUE(kwin.start()) << kwin.error();
//   kwin.keys({"alt+tab"});

#include "ScriptSession.h"

#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace nuvro::testenv {

class CompositorSession {
public:
    enum Kind { Gnome, Kwin };

    explicit CompositorSession(Kind kind)
        : m_kind(kind),
          m_session(kind == Gnome ? QStringLiteral("gnome-session.sh") : QStringLiteral("kwin-session.sh"),
                    QStringLiteral("NUVRO_SESSION_DIR"), {}) {}

    // Whether the compositor is installed here.
    bool installed() const {
        return !QStandardPaths::findExecutable(m_kind == Gnome ? QStringLiteral("gnome-shell")
                                                               : QStringLiteral("kwin_wayland"))
                    .isEmpty();
    }

    bool start() { return m_session.start() && !display().isEmpty(); }
    void stop() { m_session.stop(); }

    QString display() const { return m_session.value("DISPLAY"); }
    int screenWidth() const { return m_session.value("NUVRO_SCREEN_WIDTH").toInt(); }
    int screenHeight() const { return m_session.value("NUVRO_SCREEN_HEIGHT").toInt(); }
    const QString& error() const { return m_session.error(); }

    // The caller's environment without the test run's own display settings, with the session's,
    // and Qt on X11 (XWayland).
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"}) {
            env.remove(QString::fromLatin1(name));
        }
        for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                                 "XDG_SESSION_TYPE", "DBUS_SESSION_BUS_ADDRESS"}) {
            if (!m_session.value(name).isEmpty()) {
                env.insert(QString::fromLatin1(name), m_session.value(name));
            }
        }
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }

    // Presses keys through the compositor: "alt+tab", "space", "return", ...; whether all were sent.
    bool keys(const QStringList& keys) const { return m_session.run(QStringLiteral("keys"), keys) == 0; }

private:
    Kind m_kind;
    ScriptSession m_session;
};

} // namespace nuvro::testenv
