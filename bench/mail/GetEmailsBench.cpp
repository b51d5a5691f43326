// One GetEmails download, timed: every waiting message of one POP3 account into a fresh embedded
// office database and .eml files, with the work routine the download window runs (no window).
//
//   nuvro_mail_bench_getemails WORKDIR POPHOST LOGIN PASSWORD CAFILE
//
// Prints "messages=N ms=T" on success.

#include "common/Globals.h"
#include "common/MessageBox.h"
#include "mail/DoGetEmails.h"
#include "mail/EarlyConnection.h"
#include "platform/dataaccess/NuvroJumper.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <cstdio>
#include <memory>

namespace {

// Stands in for the download window: DoGetEmails calls these hooks, which draw nothing and run no
// events, so painting adds nothing to the measured time. progress() returns a reference, so the
// object behind it is a member that lives as long as the window.
class HeadlessWindow : public nuvro::mail::MailWindowHooks {
public:
    void setStarted() override {}
    void letEventsRun() override {}
    void showWindow() override {}
    void repaint() override {}
    nuvro::mail::MailProgress& progress() override { return m_progress; }
    void progressChanged() override {}
    void unload() override {}

private:
    nuvro::mail::MailProgress m_progress;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Six counts the program name plus five arguments. Exit code 2 means a wrong call or an ini
    // file that could not be opened; later failures give 1.
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s WORKDIR POPHOST LOGIN PASSWORD CAFILE\n", argv[0]);
        return 2;
    }
    const QString work = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(work);
    QFile ini(QDir(work).filePath(QStringLiteral("OrvNuvroJumper.ini")));
    if (!ini.open(QIODevice::WriteOnly)) {
        return 2;
    }
    ini.write("[Database]\nDatabase=office.db\n[Folders]\nDirShared=shared\n[Mail]\nCAFile=");
    ini.write(argv[5]);
    ini.write("\n");
    ini.close();
    // Closing the file first flushes its buffered text to disk. The variable has to be set before
    // the first Init below, so that the settings loaded there come from this ini.
    qputenv("ORV_NUVRO_JUMPER_INI", ini.fileName().toLocal8Bit());

    int failures = 0;
    // A message box has nobody to answer it here, so its text goes to stderr and is counted. One
    // is enough to make the exit code 1, even though the result line is still printed.
    nuvro::setMessageBoxHandler([&failures](const QString& text, nuvro::MessageIcon) {
        ++failures;
        std::fprintf(stderr, "%s\n", qPrintable(text));
    });

    nuvro::Globals& g = nuvro::globals();
    g.gJumper = std::make_unique<nuvro::data::NuvroJumper>();
    g.gJumper->Init(true);
    if (g.gJumper->SilentDataConnectError()) {
        std::fprintf(stderr, "%s\n", qPrintable(g.gJumper->ConnectErrorText()));
        return 1;
    }
    {
        // Oid 1 ties the account row to its owner row. The block ends the query's life before the
        // download starts on the same connection.
        QSqlQuery q(g.gJumper->database());
        q.exec(QStringLiteral("INSERT INTO tblBankOwner (Oid, OwenrName) VALUES (1, 'bench')"));
        q.prepare(QStringLiteral("INSERT INTO tblBankOwnerEmail (Oid, EmailPOP3, EmailLogin, EmailPws) "
                                 "VALUES (1, ?, ?, ?)"));
        q.addBindValue(QString::fromLocal8Bit(argv[2]));
        q.addBindValue(QString::fromLocal8Bit(argv[3]));
        q.addBindValue(QString::fromLocal8Bit(argv[4]));
        if (!q.exec()) {
            return 1;
        }
    }
    g.gUserName = QStringLiteral("bench");
    g.gDirShared = g.gJumper->bSettings().DirShared;

    HeadlessWindow window;
    QElapsedTimer timer;
    // Started after the database and account are ready, so setup stays out of ms.
    timer.start();
    nuvro::mail::DoGetEmails(window, g.gJumper.get());
    const qint64 ms = timer.elapsed();

    // Counts through a second connection, after the time was taken. A row without msgDocPath is
    // not counted, so N can be lower than the number of rows.
    nuvro::data::NuvroJumper check;
    check.Init(true);
    QSqlQuery count(check.database());
    count.exec(QStringLiteral("SELECT COUNT(*) FROM tblCaseActEmails WHERE msgDocPath IS NOT NULL"));
    // COUNT(*) yields a single row, and the query stands before it until next() is called.
    count.next();
    std::printf("messages=%d ms=%lld\n", count.value(0).toInt(), static_cast<long long>(ms));
    count.finish();
    return failures == 0 ? 0 : 1;
}
