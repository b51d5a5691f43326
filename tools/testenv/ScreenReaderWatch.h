#pragma once

// Listens on a virtual desktop's accessibility bus as a screen reader does, through
// tools/testenv/watch-popups.py (python3-pyatspi), and hands the e2e tests what it was told: one report
// for each window of NuvroAlerts that said it is showing, with the window's accessible tree as read
// at that moment.
//
//   nuvro::testenv::VirtualDesktop desktop({"--a11y"});
//   nuvro::testenv::ScreenReaderWatch watch;
//   ASSERT_TRUE(watch.start(desktop)) << watch.error();
//   program.setProcessEnvironment(watch.programEnvironment(desktop));   // Qt joins the bus
//   const QList<QJsonObject> shown = watch.waitForWindows(1);
//   watch.doAction("push button", "סגור", "Press");                     // as a reader presses it

#include "VirtualDesktop.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QThread>

namespace nuvro::testenv {

class ScreenReaderWatch {
public:
    ~ScreenReaderWatch() {
        m_listener.closeWriteChannel();
        if (!m_listener.waitForFinished(5000)) {
            m_listener.kill();
            m_listener.waitForFinished();
        }
    }

    // True once the listener listens.
    bool start(const VirtualDesktop& desktop, int seconds = 120) {
        m_listener.setProcessEnvironment(programEnvironment(desktop));
        m_listener.start(
            QStringLiteral("/usr/bin/python3"),
            {qEnvironmentVariable("NUVRO_SOURCE_DIR") + QStringLiteral("/tools/testenv/watch-popups.py"),
             QStringLiteral("NuvroAlerts"), QString::number(seconds)});
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && m_listener.state() != QProcess::NotRunning) {
            m_listener.waitForReadyRead(100);
            if (readLines().contains(QStringLiteral("ready"))) {
                return true;
            }
        }
        m_error = QString::fromLocal8Bit(m_listener.readAllStandardError());
        return false;
    }

    // The desktop's environment with the session bus, on which Qt finds the accessibility bus, and
    // assistive technology switched on.
    static QProcessEnvironment programEnvironment(const VirtualDesktop& desktop) {
        QProcessEnvironment env = desktop.environment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desktop.sessionBus());
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        return env;
    }

    // Waits until at least `count` windows reported that they show; returns every window report
    // so far (those of windows that showed, in the order told).
    QList<QJsonObject> waitForWindows(int count, int timeoutMs = 30000) {
        const QDeadlineTimer deadline(timeoutMs);
        while (shownWindows().size() < count && !deadline.hasExpired() &&
               m_listener.state() != QProcess::NotRunning) {
            m_listener.waitForReadyRead(100);
            readLines();
        }
        return shownWindows();
    }

    // Every report so far, after letting the listener speak for `ms` more milliseconds.
    QList<QJsonObject> reportsAfter(int ms) {
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            m_listener.waitForReadyRead(50);
            readLines();
        }
        return m_reports;
    }

    // Does an action of the first part of the program with this role and name; true when done.
    bool doAction(const QString& role, const QString& name, const QString& action) {
        m_listener.write(QJsonDocument(QJsonObject{{"role", role}, {"name", name}, {"action", action}})
                             .toJson(QJsonDocument::Compact) +
                         '\n');
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            m_listener.waitForReadyRead(100);
            for (const QString& line : readLines()) {
                if (line.startsWith(QLatin1String("done "))) {
                    return line == QLatin1String("done True");
                }
            }
        }
        return false;
    }

    const QString& error() const { return m_error; }

    // What the listener told so far that was not a window, one line each (a window that could not
    // be read, say): for a failure's message.
    QString otherReports() const {
        QStringList lines;
        for (const QJsonObject& report : m_reports) {
            if (!report.contains(QLatin1String("window"))) {
                lines << QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Compact));
            }
        }
        return lines.join(QLatin1Char('\n'));
    }

    // The parts of a tree (depth first, the node itself included) with this role.
    static QList<QJsonObject> find(const QJsonObject& node, const QString& role) {
        QList<QJsonObject> found;
        if (node.value(QLatin1String("role")).toString() == role) {
            found.append(node);
        }
        for (const QJsonValue child : node.value(QLatin1String("children")).toArray()) {
            found += find(child.toObject(), role);
        }
        return found;
    }

private:
    QList<QJsonObject> shownWindows() const {
        QList<QJsonObject> shown;
        for (const QJsonObject& report : m_reports) {
            if (report.value(QLatin1String("shown")).toInt() == 1) {
                shown.append(report.value(QLatin1String("window")).toObject());
            }
        }
        return shown;
    }

    // Reads what the listener said; keeps the reports and returns the other lines.
    QStringList readLines() {
        QStringList other;
        while (m_listener.canReadLine()) {
            const QByteArray line = m_listener.readLine().trimmed();
            const QJsonDocument json = QJsonDocument::fromJson(line);
            if (json.isObject()) {
                m_reports.append(json.object());
            } else {
                other.append(QString::fromUtf8(line));
            }
        }
        return other;
    }

    QProcess m_listener;
    QList<QJsonObject> m_reports;
    QString m_error;
};

} // namespace nuvro::testenv
