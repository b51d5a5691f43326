#pragma once

// A Wayland session for e2e tests, over wayland-session.sh in this folder: Weston headless with
// the pixman renderer, with XWayland or without. Start it, pass environment() to the programs
// under test, take screenshots with shot(), and let the destructor stop it.
//
//   nuvro::testenv::WaylandSession session{{"--no-xwayland"}};
//   ASSERT_TRUE(session.start()) << session.error();
//   process.setProcessEnvironment(session.environment());  // as a desktop session has it
//
// The script is found through NUVRO_SOURCE_DIR (set for every test by nuvro_test).

#include <QHash>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace nuvro::testenv {

class WaylandSession {
public:
    explicit WaylandSession(QStringList options = {}) : m_options(std::move(options)) {}
    ~WaylandSession() { stop(); }
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    bool start() {
        QProcess script;
        script.start(QStringLiteral("bash"), QStringList{scriptPath(), QStringLiteral("start")} + m_options);
        if (!script.waitForFinished(60000) || script.exitCode() != 0) {
            m_error = QString::fromLocal8Bit(script.readAllStandardError());
            return false;
        }
        const QStringList lines = QString::fromLocal8Bit(script.readAllStandardOutput()).split(u'\n');
        for (QString line : lines) {
            line.remove(QStringLiteral("export "));
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0) {
                m_values.insert(line.left(eq), line.mid(eq + 1));
            }
        }
        return !value("WAYLAND_DISPLAY").isEmpty();
    }

    void stop() {
        const QString dir = value("NUVRO_SESSION_DIR");
        if (!dir.isEmpty()) {
            QProcess::execute(QStringLiteral("bash"), {scriptPath(), QStringLiteral("stop"), dir});
            m_values.clear();
        }
    }

    // XWayland's display; empty in a session without it.
    QString display() const { return value("DISPLAY"); }
    int screenWidth() const { return value("NUVRO_SCREEN_WIDTH").toInt(); }
    int screenHeight() const { return value("NUVRO_SCREEN_HEIGHT").toInt(); }
    const QString& error() const { return m_error; }

    // The environment a program gets in this session: the caller's, without the test run's own
    // display settings (QT_QPA_PLATFORM among them), with the session's.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"}) {
            env.remove(QString::fromLatin1(name));
        }
        for (const char* name : {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XDG_SESSION_TYPE", "DISPLAY"}) {
            if (!value(name).isEmpty()) {
                env.insert(QString::fromLatin1(name), value(name));
            }
        }
        return env;
    }

    // What the screen shows now; a null image when the screenshot failed.
    QImage shot() const {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("shot.png"));
        const int status = QProcess::execute(
            QStringLiteral("bash"), {scriptPath(), QStringLiteral("shot"), value("NUVRO_SESSION_DIR"), file});
        return status == 0 ? QImage(file) : QImage();
    }

private:
    static QString scriptPath() {
        return qEnvironmentVariable("NUVRO_SOURCE_DIR") + QStringLiteral("/tools/testenv/wayland-session.sh");
    }
    QString value(const char* name) const { return m_values.value(QString::fromLatin1(name)); }

    QStringList m_options;
    QHash<QString, QString> m_values;
    QString m_error;
};

} // namespace nuvro::testenv
