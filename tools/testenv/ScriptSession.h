#pragma once

// What VirtualDesktop and WaylandSession share: a script in this folder that starts a session and
// prints its settings as "export NAME=value" lines, and stops it again given its folder.
// The script is found through NUVRO_SOURCE_DIR (set for every test by nuvro_test).

#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace nuvro::testenv {

class ScriptSession {
public:
    // script: the file name in tools/testenv; folderKey: the setting that names the session's folder.
    ScriptSession(QString script, QString folderKey, QStringList options)
        : m_script(std::move(script)), m_folderKey(std::move(folderKey)), m_options(std::move(options)) {}
    ~ScriptSession() { stop(); }
    ScriptSession(const ScriptSession&) = delete;
    ScriptSession& operator=(const ScriptSession&) = delete;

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
        return true;
    }

    void stop() {
        const QString dir = value(m_folderKey);
        if (!dir.isEmpty()) {
            QProcess::execute(QStringLiteral("bash"), {scriptPath(), QStringLiteral("stop"), dir});
            m_values.clear();
        }
    }

    // Runs the script with another command and the session's folder first: 0 when it succeeded.
    int run(const QString& command, const QStringList& arguments) const {
        return QProcess::execute(QStringLiteral("bash"),
                                 QStringList{scriptPath(), command, value(m_folderKey)} + arguments);
    }

    QString value(const QString& name) const { return m_values.value(name); }
    QString value(const char* name) const { return value(QString::fromLatin1(name)); }
    const QString& error() const { return m_error; }

private:
    QString scriptPath() const {
        return qEnvironmentVariable("NUVRO_SOURCE_DIR") + QStringLiteral("/tools/testenv/") + m_script;
    }

    QString m_script;
    QString m_folderKey;
    QStringList m_options;
    QHash<QString, QString> m_values;
    QString m_error;
};

} // namespace nuvro::testenv
