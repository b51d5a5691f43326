#pragma once

// A Wayland session for e2e tests, over wayland-session.sh in this folder: Weston headless with
// the pixman renderer, with XWayland or without. Start it, pass environment() to the programs
// under test, take screenshots with shot(), and let the destructor stop it.
//
//   nuvro::testenv::WaylandSession session{{"--no-xwayland"}};
//   ASSERT_TRUE(session.start()) << session.error();
//   process.setProcessEnvironment(session.environment());  // as a desktop session has it

#include "ScriptSession.h"

#include <QImage>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace nuvro::testenv {

class WaylandSession {
public:
    explicit WaylandSession(QStringList options = {})
        : m_session(QStringLiteral("wayland-session.sh"), QStringLiteral("NUVRO_SESSION_DIR"),
                    std::move(options)) {}

    bool start() { return m_session.start() && !m_session.value("WAYLAND_DISPLAY").isEmpty(); }
    void stop() { m_session.stop(); }

    // XWayland's display; empty in a session without it.
    QString display() const { return m_session.value("DISPLAY"); }
    int screenWidth() const { return m_session.value("NUVRO_SCREEN_WIDTH").toInt(); }
    int screenHeight() const { return m_session.value("NUVRO_SCREEN_HEIGHT").toInt(); }
    const QString& error() const { return m_session.error(); }

    // The environment a program gets in this session: the caller's, without the test run's own
    // display settings (QT_QPA_PLATFORM among them), with the session's.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"}) {
            env.remove(QString::fromLatin1(name));
        }
        for (const char* name : {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XDG_SESSION_TYPE", "DISPLAY"}) {
            if (!m_session.value(name).isEmpty()) {
                env.insert(QString::fromLatin1(name), m_session.value(name));
            }
        }
        return env;
    }

    // What the screen shows now; a null image when the screenshot failed.
    QImage shot() const {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("shot.png"));
        return m_session.run(QStringLiteral("shot"), {file}) == 0 ? QImage(file) : QImage();
    }

private:
    ScriptSession m_session;
};

} // namespace nuvro::testenv
