// The mail windows answer while mail moves: the download window's thread handles events (a
// repaint, a close, a screen reader's question) while the work is in the middle of a step, for many
// messages and for one very large one, against the real POP3 server. And the run does not
// end while the work goes on, even when the user closes a window halfway.

#include "HoldingRelay.h"
#include "MailOffice.h"
#include "mail/MailVerbs.h"
#include "mail/frmEmail.h"
#include "mail/frmSendEmail.h"
#include "popups/RunEndsWhenIdle.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QTimer>
#include <chrono>
#include <functional>

using namespace nuvro;
using namespace nuvro::mail;

namespace {

QByteArray smallMessage(int i) {
    return "From: Sender <s" + QByteArray::number(i) +
           "@example.test>\r\nTo: bob@example.test\r\nSubject: m" + QByteArray::number(i) +
           "\r\nDate: Tue, 05 Mar 2024 09:07:00 +0000\r\n\r\n" + QByteArray(1500, 'x') + "\r\n";
}

QByteArray messageWithAttachment(qsizetype bytes) {
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator random(7);
    random.fillRange(reinterpret_cast<quint32*>(data.data()), bytes / 4);
    QByteArray encoded = data.toBase64();
    QByteArray lines;
    lines.reserve(encoded.size() + encoded.size() / 38);
    for (qsizetype at = 0; at < encoded.size(); at += 76) {
        lines += encoded.mid(at, 76) + "\r\n";
    }
    return "From: Big <big@example.test>\r\nTo: bob@example.test\r\nSubject: big\r\n"
           "Date: Tue, 05 Mar 2024 09:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
           "see attached\r\n--b\r\nContent-Type: application/octet-stream\r\n"
           "Content-Disposition: attachment; filename=big.bin\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           lines + "--b--\r\n";
}

class AnsweringWindowTest : public MailOffice {
protected:
    void SetUp() override {
        MailOffice::SetUp();
        addUser(QStringLiteral("u"), {popAccount(QStringLiteral("bob"))});
    }
    void TearDown() override {
        popups::setIdleAction([] {});
        MailOffice::TearDown();
    }

    int storedCount() const {
        QSqlQuery q(db->database());
        return q.exec(QStringLiteral("SELECT COUNT(*) FROM tblCaseActEmails")) && q.next()
                   ? q.value(0).toInt()
                   : -1;
    }

    // Runs the window thread's event loop (not a busy one: the work needs the other core) until
    // the window has done its work and gone; each 10 ms tick also calls duringWork while the work
    // runs. False when the window did not finish in time.
    static bool waitUntilDone(MailProgressWindow* w, const std::function<void()>& duringWork = {}) {
        QEventLoop loop;
        QTimer tick;
        QElapsedTimer total;
        bool done = false;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const auto& f = w->frame();
            if (w->mStarted() && !w->working() && !f.visible() && !f.timer1Enabled() && !f.timer2Enabled()) {
                done = true;
                loop.quit();
            } else if (total.elapsed() > 120000) {
                loop.quit();
            } else if (duringWork) {
                duringWork();
            }
        });
        total.start();
        tick.start(10);
        loop.exec();
        return done;
    }
};

// The download is caught in the middle of its fetch (the server's bytes held back by a relay);
// while it waits there, the window's thread still runs its timers and the events posted to it.
// Only after it has answered three of them does the fetch go on. Work done on the window's own
// thread cannot answer until the fetch is over, so the hold runs out and the count stays at 0.
TEST_F(AnsweringWindowTest, WindowThreadRunsEventsWhileTheFetchIsHalfway) {
    struct Case {
        const char* what;
        QList<QByteArray> messages;
    };
    QList<QByteArray> many;
    for (int i = 0; i < 1000; ++i) {
        many.append(smallMessage(i));
    }
    const Case cases[] = {
        {"1,000 messages", many},
        {"one message with a 40 MB attachment", {messageWithAttachment(40 * 1024 * 1024)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = storedCount();
        ASSERT_TRUE(servers.deliverAll(QStringLiteral("bob"), c.messages));
        // Past the login and the listing, inside the messages themselves.
        HoldingRelay relay(static_cast<quint16>(servers.port(QStringLiteral("POP3_PORT"))), 256 * 1024,
                           std::chrono::seconds(20));
        ASSERT_TRUE(relay.listening());
        QSqlQuery route(db->database());
        route.prepare(QStringLiteral("UPDATE tblBankOwnerEmail SET EmailPOP3 = ?"));
        route.addBindValue(relay.host());
        ASSERT_TRUE(route.exec());

        GetEmails(QStringLiteral("u"), true);
        auto* w = newestWindow<frmEmail>();
        ASSERT_NE(w, nullptr);
        auto shows = std::make_unique<ShowCounter>();
        w->installEventFilter(shows.get());

        int ticksWhileHeld = 0;
        int postedWhileHeld = 0;
        QObject answerer; // what it was posted goes with it
        const bool done = waitUntilDone(w, [&] {
            if (!relay.holding() || !w->mStarted()) {
                return;
            }
            ++ticksWhileHeld;
            QMetaObject::invokeMethod(
                &answerer,
                [&] {
                    if (relay.holding() && ++postedWhileHeld >= 3) {
                        relay.release();
                    }
                },
                Qt::QueuedConnection);
        });

        ASSERT_TRUE(done) << "the download did not end";
        EXPECT_TRUE(relay.held()) << "the fetch was never caught halfway";
        EXPECT_GT(ticksWhileHeld, 0)
            << "no timer ran on the window's thread while the work waited in its fetch";
        EXPECT_GE(postedWhileHeld, 3) << "posted events waited for the fetch to end";
        EXPECT_TRUE(relay.releasedInTime());
        EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
        EXPECT_EQ(storedCount() - before, c.messages.size());
        EXPECT_TRUE(servers.mailbox(QStringLiteral("bob")).isEmpty());
        EXPECT_GT(shows->shows, 0) << "the window showed while it worked";
    }
}

// Closed halfway, the window hides, the download still stores everything and deletes it on the
// server, and the run is found idle only once the work has ended.
TEST_F(AnsweringWindowTest, ClosingTheWindowHalfwayKeepsTheRunUntilTheWorkEnds) {
    QList<QByteArray> messages;
    for (int i = 0; i < 300; ++i) {
        messages.append(smallMessage(i));
    }
    ASSERT_TRUE(servers.deliverAll(QStringLiteral("bob"), messages));
    int idleWhileWorking = 0;
    int idle = 0;
    frmEmail* w = nullptr;
    popups::setIdleAction([&] {
        ++idle;
        idleWhileWorking += w != nullptr && w->working() ? 1 : 0;
    });
    GetEmails(QStringLiteral("u"), true);
    w = newestWindow<frmEmail>();
    ASSERT_NE(w, nullptr);

    bool closed = false;
    ASSERT_TRUE(waitUntilDone(w, [&] {
        if (w->working() && !closed && w->isVisible()) {
            closed = true;
            emit w->ImgClose()->clicked();
        }
    }));
    QCoreApplication::processEvents(); // the idle check that the work's end asked for

    EXPECT_TRUE(closed) << "the window never showed while it worked";
    EXPECT_EQ(storedCount(), messages.size());
    EXPECT_TRUE(servers.mailbox(QStringLiteral("bob")).isEmpty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(idleWhileWorking, 0);
    EXPECT_GT(idle, 0) << "the run ends once the work has";
}

// Closed while it sends, the send window hides at once; the message still goes out whole, and the
// end of the run (gJumper released, the process killer started) waits until it has.
TEST_F(AnsweringWindowTest, ClosingTheSendWindowWhileItSendsEndsTheRunOnlyAfterTheSend) {
    addUser(QStringLiteral("dana"), {smtpAccount(QStringLiteral("alice"))});
    QTemporaryDir files;
    QFile attachment(QDir(files.path()).filePath(QStringLiteral("big.bin")));
    ASSERT_TRUE(attachment.open(QIODevice::WriteOnly));
    QByteArray bytes(8 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(3).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    attachment.write(bytes);
    attachment.close();

    SendEmails(QStringLiteral("bob@example.test"), QStringLiteral("dana"), QStringLiteral("big"),
               QStringLiteral("b"), attachment.fileName(), QStringLiteral("False"), QStringLiteral("False"));
    auto* w = newestWindow<frmSendEmail>();
    ASSERT_NE(w, nullptr);
    bool closed = false;
    bool keptWhileSending = true;
    ASSERT_TRUE(waitUntilDone(w, [&] {
        if (!w->working()) {
            return;
        }
        if (!closed && w->isVisible()) {
            closed = true;
            emit w->ImgClose()->clicked();
        } else if (closed) {
            keptWhileSending &= globals().gJumper != nullptr;
        }
    }));
    QCoreApplication::processEvents();

    EXPECT_TRUE(closed) << "the window never showed while it worked";
    EXPECT_TRUE(keptWhileSending) << "the run was ended while the message was being sent";
    EXPECT_EQ(globals().gJumper, nullptr) << "closing the send window ran CloseAppIfIdle after the send";
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
    const QStringList arrived = servers.mailbox(QStringLiteral("bob"));
    ASSERT_EQ(arrived.size(), 1);
    EXPECT_GT(QFileInfo(arrived.first()).size(), bytes.size());
}

} // namespace
