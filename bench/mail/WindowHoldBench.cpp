// One real GetEmails run in this process (the verb, its download window offscreen, the work), with
// the window's thread watched throughout: a 10 ms timer on it, and the longest it came back late,
// from the verb's return until the window has done its work and gone. That lateness is what a
// repaint, the close button or a screen reader's question waits for.
//
//   nuvro_mail_bench_windowhold WORKDIR POPHOST LOGIN PASSWORD CAFILE thread|window
//
// thread: the work on a thread of its own, as the program runs it. window: the work on the
// window's thread, as when no thread is to be had (the thread starter refuses, as the system
// would). Prints "messages=N hold_ms=H total_ms=T verb_ms=V" on success.

#include "common/Globals.h"
#include "common/MessageBox.h"
#include "mail/MailVerbs.h"
#include "mail/frmEmail.h"
#include "platform/dataaccess/NuvroJumper.h"
#include "popups/PopupFrame.h"
#include "popups/PopupWindow.h"
#include "popups/RunEndsWhenIdle.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QSqlQuery>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace {

// Whether the window has shown: before that, the work on the window's thread looks just like a
// window that has gone.
class ShowSeen : public QObject {
public:
    bool seen = false;
    bool eventFilter(QObject*, QEvent* e) override {
        seen = seen || e->type() == QEvent::Show;
        return false;
    }
};

bool makeOffice(const QString& work, char** argv) {
    QDir().mkpath(work);
    QFile ini(QDir(work).filePath(QStringLiteral("OrvNuvroJumper.ini")));
    if (!ini.open(QIODevice::WriteOnly)) {
        return false;
    }
    ini.write("[Database]\nDatabase=office.db\n[Folders]\nDirShared=shared\n[Mail]\nCAFile=");
    ini.write(argv[5]);
    ini.write("\n");
    ini.close();
    qputenv("ORV_NUVRO_JUMPER_INI", ini.fileName().toLocal8Bit());

    nuvro::data::NuvroJumper db;
    db.Init(true);
    if (db.SilentDataConnectError()) {
        std::fprintf(stderr, "%s\n", qPrintable(db.ConnectErrorText()));
        return false;
    }
    QSqlQuery q(db.database());
    q.exec(QStringLiteral("INSERT INTO tblBankOwner (Oid, OwenrName) VALUES (1, 'bench')"));
    q.prepare(QStringLiteral("INSERT INTO tblBankOwnerEmail (Oid, EmailPOP3, EmailLogin, EmailPws) "
                             "VALUES (1, ?, ?, ?)"));
    q.addBindValue(QString::fromLocal8Bit(argv[2]));
    q.addBindValue(QString::fromLocal8Bit(argv[3]));
    q.addBindValue(QString::fromLocal8Bit(argv[4]));
    return q.exec();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool onWindowThread = argc == 7 && std::strcmp(argv[6], "window") == 0;
    if (argc != 7 || (!onWindowThread && std::strcmp(argv[6], "thread") != 0)) {
        std::fprintf(stderr, "usage: %s WORKDIR POPHOST LOGIN PASSWORD CAFILE thread|window\n", argv[0]);
        return 2;
    }
    const QString work = QString::fromLocal8Bit(argv[1]);
    if (!makeOffice(work, argv)) {
        return 1;
    }
    int failures = 0;
    nuvro::setMessageBoxHandler([&failures](const QString& text, nuvro::MessageIcon) {
        ++failures;
        std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    if (onWindowThread) {
        nuvro::mail::MailProgressWindow::setThreadStarter([](std::function<void()>) -> std::thread {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        });
    }

    // The run would end by itself once the work has; here it ends once the window has gone.
    nuvro::popups::setIdleAction([] {});
    app.setQuitOnLastWindowClosed(false);
    QElapsedTimer total;
    QElapsedTimer sinceLast;
    total.start();
    sinceLast.start();
    nuvro::mail::GetEmails(QStringLiteral("bench"), true);
    // The verb's own call (settings, database, the window made) comes before any window that
    // could answer; it is reported apart.
    const qint64 verbMs = sinceLast.restart();
    nuvro::mail::frmEmail* w = nullptr;
    for (auto* window : nuvro::popups::PopupWindow::windows()) {
        if (auto* mail = qobject_cast<nuvro::mail::frmEmail*>(window)) {
            w = mail;
        }
    }
    if (w == nullptr) {
        return 1;
    }

    constexpr int kTickMs = 10;
    qint64 longest = 0;
    ShowSeen shown;
    w->installEventFilter(&shown);
    const auto finished = [w, &shown] {
        const auto& f = w->frame();
        return shown.seen && w->mStarted() && !w->working() && !f.visible() && !f.timer1Enabled() &&
               !f.timer2Enabled();
    };
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceLast.restart() - kTickMs);
        if (finished() || total.elapsed() > 600000) {
            loop.quit();
        }
    });
    tick.start(kTickMs);
    loop.exec();
    const bool done = finished();
    const qint64 ms = total.elapsed();
    if (!done) {
        const auto& f = w->frame();
        std::fprintf(stderr,
                     "the download did not end: started %d, working %d, shown %d, timers %d %d, %lld ms\n",
                     w->mStarted(), w->working(), f.visible(), f.timer1Enabled(), f.timer2Enabled(),
                     static_cast<long long>(total.elapsed()));
        return 1;
    }

    nuvro::data::NuvroJumper check;
    check.Init(true);
    QSqlQuery count(check.database());
    count.exec(QStringLiteral("SELECT COUNT(*) FROM tblCaseActEmails WHERE msgDocPath IS NOT NULL"));
    count.next();
    std::printf("messages=%d hold_ms=%lld total_ms=%lld verb_ms=%lld\n", count.value(0).toInt(),
                static_cast<long long>(longest), static_cast<long long>(ms), static_cast<long long>(verbMs));
    count.finish();
    return failures == 0 ? 0 : 1;
}
