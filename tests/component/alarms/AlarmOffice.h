#pragma once

#include "common/Globals.h"
#include "platform/dataaccess/OfficeSchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace alarmtest {

// One case action row; columns left at their defaults are what most fixtures need.
struct Act {
    qint32 id;
    int kind = 6; // ActKindID; the fixture's kinds carry their ActKindSugID as id (99: NULL)
    QVariant sender = QStringLiteral("dana");
    QVariant receiver = QStringLiteral("rina");
    QString date = QStringLiteral("2026-03-05");
    QString time = QStringLiteral("09:00:00");
    int alarm = 1;
    QVariant done = 0;
    QVariant caseId = QVariant();
};

// A program folder of its own: an embedded office database with the office schema and a
// settings file that ORV_NUVRO_JUMPER_INI names for the component objects of this process.
class AlarmOffice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // Stand-ins for the process killer and the office application: each records its
        // arguments, one call a line, so that no real killer ends other tests' processes.
        recorder(QStringLiteral("OrvKillProc"), QStringLiteral("killer.log"));
        recorder(QStringLiteral("open-case"), QStringLiteral("opened.log"));
        nuvro::globals().gDirAppPath = m_dir.path();
        writeIni(QStringLiteral("[Database]\nDriver=sqlite\nDatabase=office.db\nDialect=SQLite\n"
                                "[Folders]\nDirAppPath=%1\n[Host]\nOpenEventCommand=\"%2\"\n")
                     .arg(m_dir.path(), file(QStringLiteral("open-case"))));
        m_connection = QUuid::createUuid().toString();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(file(QStringLiteral("office.db")));
        ASSERT_TRUE(db.open());
        nuvro::data::createOfficeSchema(db);
        for (int sug : {4, 14, 6, 5, 2, 22, 1, 3}) {
            exec(QStringLiteral("INSERT INTO tblBankActKind VALUES (%1, %1, 'kind %1')").arg(sug));
        }
        exec(QStringLiteral("INSERT INTO tblBankActKind VALUES (99, NULL, 'no class')"));
    }

    void TearDown() override {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
        qunsetenv("ORV_NUVRO_JUMPER_INI");
    }

    // The lines a stand-in has recorded, once it has recorded `expected` of them (or after waitMs).
    QStringList recorded(const QString& log, int expected, int waitMs = 10000) const {
        QElapsedTimer waited;
        waited.start();
        QStringList lines;
        do {
            QCoreApplication::processEvents();
            QFile f(file(log));
            lines = f.open(QIODevice::ReadOnly)
                        ? QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)
                        : QStringList();
        } while (lines.size() < expected && waited.elapsed() < waitMs);
        return lines;
    }

    QString file(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    // Writes a settings file and names it in ORV_NUVRO_JUMPER_INI.
    void writeIni(const QString& text, const QString& name = QStringLiteral("OrvNuvroJumper.ini")) {
        QFile ini(file(name));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text.toUtf8());
        qputenv("ORV_NUVRO_JUMPER_INI", ini.fileName().toUtf8());
    }

    QSqlDatabase db() const { return QSqlDatabase::database(m_connection); }

    void exec(const QString& sql) {
        QSqlQuery q(db());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }

    void add(const Act& a) {
        QSqlQuery q(db());
        q.prepare(
            QStringLiteral("INSERT INTO tblCaseAct (ActID, ActKindID, CaseID, Lsender, LReciver, ActTeur, "
                           "ActDoneFlag, ActInvite, ActAlarm, ActAlarmDate, ActAlarmTime) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, ?)"));
        for (const QVariant& v : {QVariant(a.id), QVariant(a.kind), a.caseId, a.sender, a.receiver,
                                  QVariant(QStringLiteral("act %1").arg(a.id)), a.done, QVariant(a.alarm),
                                  QVariant(a.date), QVariant(a.time)}) {
            q.addBindValue(v);
        }
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    void invite(qint32 actId, const QString& name) {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("INSERT INTO tblCaseActInvites VALUES (?, ?)"));
        q.addBindValue(actId);
        q.addBindValue(name);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    // One column of one action, as the database holds it now.
    QVariant column(qint32 actId, const QString& name) {
        QSqlQuery q(db());
        q.exec(QStringLiteral("SELECT %1 FROM tblCaseAct WHERE ActID = %2").arg(name).arg(actId));
        return q.next() ? q.value(0) : QVariant();
    }

private:
    void recorder(const QString& name, const QString& log) {
        QFile script(file(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> \"%1\"\n").arg(file(log)).toUtf8());
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }

    QTemporaryDir m_dir;
    QString m_connection;
};

} // namespace alarmtest
