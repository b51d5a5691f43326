#pragma once

// A virtual desktop for e2e tests, over virtual-desktop.sh in this folder: Xvfb on a free
// display, openbox and a tint2 panel at the bottom. Start it, pass environment() to the programs
// under test, and let the destructor stop it.
//
//   nuvro::testenv::VirtualDesktop desktop;              // 1024x768, 30 px panel
//   ASSERT_TRUE(desktop.start()) << desktop.error();
//   process.setProcessEnvironment(desktop.environment());  // DISPLAY set, QT_QPA_PLATFORM=xcb

#include "ScriptSession.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace nuvro::testenv {

class VirtualDesktop {
public:
    explicit VirtualDesktop(QStringList options = {})
        : m_session(QStringLiteral("virtual-desktop.sh"), QStringLiteral("NUVRO_DESKTOP_DIR"),
                    std::move(options)) {}

    bool start() { return m_session.start() && !display().isEmpty(); }
    void stop() { m_session.stop(); }

    QString display() const { return m_session.value("DISPLAY"); }
    int screenWidth() const { return m_session.value("NUVRO_SCREEN_WIDTH").toInt(); }
    int screenHeight() const { return m_session.value("NUVRO_SCREEN_HEIGHT").toInt(); }
    int panelHeight() const { return m_session.value("NUVRO_PANEL_HEIGHT").toInt(); }
    // The desktop's own session bus (empty with --no-bus).
    QString sessionBus() const { return m_session.value("DBUS_SESSION_BUS_ADDRESS"); }
    const QString& error() const { return m_session.error(); }

    // The caller's environment with this desktop's display and Qt on X11.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }

private:
    ScriptSession m_session;
};

} // namespace nuvro::testenv
