#pragma once

// A virtual desktop for e2e tests, over virtual-desktop.sh in this folder: Xvfb on a free
// display, openbox and a tint2 panel at the bottom. Start it, pass environment() to the programs
// under test, and let the destructor stop it.
//
//   nuvro::testenv::VirtualDesktop desktop;              // 1024x768, 30 px panel
//   ASSERT_TRUE(desktop.start()) << desktop.error();
//   process.setProcessEnvironment(desktop.environment());  // DISPLAY set, QT_QPA_PLATFORM=xcb
//
// The script is found through NUVRO_SOURCE_DIR (set for every test by nuvro_test).

#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace nuvro::testenv {

class VirtualDesktop {
public:
    explicit VirtualDesktop(QStringList options = {}) : m_options(std::move(options)) {}
    ~VirtualDesktop() { stop(); }
    VirtualDesktop(const VirtualDesktop&) = delete;
    VirtualDesktop& operator=(const VirtualDesktop&) = delete;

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
        return !display().isEmpty();
    }

    void stop() {
        const QString dir = m_values.value(QStringLiteral("NUVRO_DESKTOP_DIR"));
        if (!dir.isEmpty()) {
            QProcess::execute(QStringLiteral("bash"), {scriptPath(), QStringLiteral("stop"), dir});
            m_values.clear();
        }
    }

    QString display() const { return m_values.value(QStringLiteral("DISPLAY")); }
    int screenWidth() const { return m_values.value(QStringLiteral("NUVRO_SCREEN_WIDTH")).toInt(); }
    int screenHeight() const { return m_values.value(QStringLiteral("NUVRO_SCREEN_HEIGHT")).toInt(); }
    int panelHeight() const { return m_values.value(QStringLiteral("NUVRO_PANEL_HEIGHT")).toInt(); }
    const QString& error() const { return m_error; }

    // The caller's environment with this desktop's display and Qt on X11.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }

private:
    static QString scriptPath() {
        return qEnvironmentVariable("NUVRO_SOURCE_DIR") + QStringLiteral("/tools/testenv/virtual-desktop.sh");
    }

    QStringList m_options;
    QHash<QString, QString> m_values;
    QString m_error;
};

} // namespace nuvro::testenv
