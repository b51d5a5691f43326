/*
 * Drives GetEmails() end to end against POP3 servers and checks what it leaves behind: rows in
 * tblCaseActEmails, .eml files, mail still on the server, boxes and alerts shown. A test first
 * delivers mail or starts a scripted server, then adds an office user with accounts, and then
 * calls download(), which runs the event loop until the progress window has finished.
 * GetEmailsTest works with the mail servers that MailOffice starts, FullDiskTest puts a tiny file
 * system under the shared folder, and ScriptedServerTest swaps in a server process that misbehaves
 * by mode. The message boxes recorded in boxes are shared state, so a test that downloads twice
 * has to clear them between runs.
 */
#include "MailOffice.h"
#include "common/ErrorReport.h"
#include "mail/DoGetEmails.h"
#include "mail/LoginFailureAlert.h"
#include "mail/MailVerbs.h"
#include "mail/StoredMessage.h"
#include "mail/frmEmail.h"
#include "popups/frmAlert.h"

#include <QProcess>
#include <QThread>
#include <QTimeZone>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>

using namespace nuvro;
using namespace nuvro::mail;

namespace {

// Builds a raw message with CRLF line ends. The empty line after Content-Type ends the headers, so
// body must not bring its own separator; one more CRLF is added after it.
QByteArray message(const QString& from, const QString& subject, const QString& date, const QByteArray& body) {
    return "From: " + from.toUtf8() + "\r\nTo: bob@example.test\r\nSubject: " + subject.toUtf8() +
           "\r\nDate: " + date.toUtf8() +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body + "\r\n";
}

class GetEmailsTest : public MailOffice {
protected:
    // Starts a download and blocks until its window is done, then returns the window so that the
    // test can read its progress bar. A timeout is recorded as a failure but the window is still
    // returned; null comes back only when no window was opened.
    frmEmail* download(const QString& user, bool rtl = true) {
        GetEmails(user, rtl);
        auto* w = newestWindow<frmEmail>();
        if (w == nullptr) {
            ADD_FAILURE() << "no download window";
            return nullptr;
        }
        // The counter goes in before the event loop runs, because the window is not yet visible
        // when GetEmails() returns. Installed after runUntilDone() it would miss the show, as the
        // window has gone again by then.
        shows = std::make_unique<ShowCounter>();
        w->installEventFilter(shows.get());
        EXPECT_TRUE(runUntilDone(w));
        return w;
    }

    // Kept in the fixture rather than in download(), so that the count can still be read after the
    // download has ended. Each download() starts a new counter at 0.
    std::unique_ptr<ShowCounter> shows;
};

TEST_F(GetEmailsTest, AccountsAreReadInOrderAndEmptyOnesShowNothing) {
    servers.deliver(QStringLiteral("bob"),
                    message("Second <b2@example.test>", "later", "Tue, 05 Mar 2024 10:00:00 +0000", "two"));
    // Delivered after "later" but dated earlier, 09:07 against 10:00. The test expects it as row
    // 0, so rows do not follow the order of delivery.
    servers.deliver(QStringLiteral("bob"),
                    message("First <b1@example.test>", "", "Tue, 05 Mar 2024 09:07:00 +0000", "one"));
    servers.deliver(QStringLiteral("dave"),
                    message("d@example.test", "from dave", "Wed, 06 Mar 2024 08:00:00 +0000", "three"));
    Account noIncoming = popAccount(QStringLiteral("erin"));
    // clear() leaves a null string, which addUser() stores as SQL NULL. This account must be
    // passed over without a box and without stopping the accounts after it.
    noIncoming.pop3.clear();
    addUser(QStringLiteral("office user"),
            {popAccount(QStringLiteral("bob")), noIncoming, popAccount(QStringLiteral("carol")),
             popAccount(QStringLiteral("dave"))});

    // The office names its user in other letter case than the account rows hold.
    frmEmail* w = download(QStringLiteral("Office User"));

    const auto rows = storedMessages();
    ASSERT_EQ(rows.size(), 3u);
    // The stored sender ends in a quote mark that has no opening partner. The malformed message
    // test relies on the same ending.
    EXPECT_EQ(rows[0]["msgFrom"].toString(), "First <b1@example.test>\"");
    EXPECT_EQ(rows[0]["msgSubject"].toString(), ""); // an empty subject stays empty
    EXPECT_EQ(rows[1]["msgSubject"].toString(), "later");
    EXPECT_EQ(rows[2]["msgSubject"].toString(), "from dave");
    for (const QVariantMap& row : rows) {
        EXPECT_EQ(row["msgTo"].toString(), "Office User");
        EXPECT_EQ(row["msgRead"].toInt(), 0);
        EXPECT_EQ(row["msgType"].toInt(), 0);
        EXPECT_TRUE(row["msgFiles"].isNull()) << "no attachments: not written";
        const QString path = emlFilePath(sharedDir(), row["msgID"].toInt());
        EXPECT_EQ(row["msgDocPath"].toString(), path);
        EXPECT_TRUE(QFile::exists(path));
    }
    // The Date header is in UTC while the columns hold local time. Converting the expected value
    // the same way lets the test pass in whatever time zone the machine uses.
    const QDateTime first = QDateTime(QDate(2024, 3, 5), QTime(9, 7), QTimeZone::utc()).toLocalTime();
    EXPECT_EQ(rows[0]["msgDate"].toString(), msgDateText(first));
    EXPECT_EQ(rows[0]["msgTime"].toString(), msgTimeText(first));

    // A message leaves the server once it has been stored, so a finished download empties the
    // mailbox.
    EXPECT_TRUE(servers.mailbox(QStringLiteral("bob")).isEmpty());
    EXPECT_TRUE(servers.mailbox(QStringLiteral("dave")).isEmpty());
    EXPECT_GT(shows->shows, 0);
    EXPECT_TRUE(boxes.empty());
    // Reset for dave's one message: read progress to 100, then 100 for the message stored.
    EXPECT_EQ(w->pBar()->maximum(), 200);
    EXPECT_EQ(w->progressState().value, 200);
}

TEST_F(GetEmailsTest, NothingToFetchShowsNothing) {
    addUser(QStringLiteral("quiet"), {popAccount(QStringLiteral("carol"))});
    // Two ways to have nothing: "quiet" has an account whose mailbox is empty, "nobody" has no
    // rows in the database at all.
    for (const QString& user : {QStringLiteral("quiet"), QStringLiteral("nobody")}) {
        SCOPED_TRACE(user.toStdString());
        download(user);
        // The count is checked instead of isVisible(), since a window that had been shown by
        // mistake would be hidden again by now.
        EXPECT_EQ(shows->shows, 0);
        EXPECT_TRUE(storedMessages().empty());
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(GetEmailsTest, RefusedLoginShowsTheAlertAndKeepsWhatWasStored) {
    servers.deliver(QStringLiteral("bob"),
                    message("a@example.test", "kept", "Tue, 05 Mar 2024 09:07:00 +0000", "x"));
    servers.deliver(QStringLiteral("dave"),
                    message("d@example.test", "not read", "Tue, 05 Mar 2024 09:07:00 +0000", "y"));
    Account refused = popAccount(QStringLiteral("carol"));
    // The wrong password sits on the middle account, so one run shows both sides: bob's mail, read
    // before it, is kept, and dave's, due after it, is left alone.
    refused.password = QStringLiteral("not-carols");
    addUser(QStringLiteral("u"),
            {popAccount(QStringLiteral("bob")), refused, popAccount(QStringLiteral("dave"))});

    frmEmail* w = download(QStringLiteral("u"));

    EXPECT_FALSE(w->isVisible());
    popups::frmAlert& alert = popups::frmAlert::defaultInstance();
    EXPECT_TRUE(alert.isVisible());
    EXPECT_EQ(alert.frame().message(), kLoginFailureMessage);
    EXPECT_EQ(alert.frame().fields().mMode, 2);
    // The default instance is shared with other tests that look at isVisible(), so the alert is
    // asked to close before this test ends.
    alert.frame().closeRequest();

    const auto rows = storedMessages();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["msgSubject"].toString(), "kept");
    EXPECT_EQ(servers.mailbox(QStringLiteral("dave")).size(), 1) << "later accounts are not read";
    EXPECT_TRUE(boxes.empty());
}

// The files of the messages stored so far (the lock file aside).
QStringList storedFiles(const QString& sharedDir) {
    // Temporary files count too: a half-written .tmp left behind fails the tests that expect an
    // empty list, just as an .eml would.
    return QDir(emlFolder(sharedDir))
        .entryList({QStringLiteral("*.eml"), QStringLiteral("*.tmp")}, QDir::Files);
}

TEST_F(GetEmailsTest, RefusedRowUndoesTheAccountsBatchAndTheMailStaysOnTheServer) {
    servers.deliver(QStringLiteral("bob"),
                    message("a@example.test", "s", "Tue, 05 Mar 2024 09:07:00 +0000", "x"));
    servers.deliver(QStringLiteral("bob"),
                    message("a@example.test", "t", "Tue, 05 Mar 2024 09:08:00 +0000", "y"));
    addUser(QStringLiteral("u"), {popAccount(QStringLiteral("bob"))});
    QSqlQuery q(db->database());
    // The first row is stored, with its file; the second is refused.
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON tblCaseActEmails "
                                      "WHEN (SELECT COUNT(*) FROM tblCaseActEmails) > 0 "
                                      "BEGIN SELECT RAISE(ABORT, 'disk quota reached'); END")));

    download(QStringLiteral("u"));

    // The first message had already been written as a row and a file, so empty results here mean
    // that both were taken back.
    EXPECT_TRUE(storedMessages().empty());
    EXPECT_TRUE(storedFiles(sharedDir()).isEmpty()) << storedFiles(sharedDir()).join(' ').toStdString();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, MessageIcon::Error);
    // The number after "Line:" tells failures apart by where they arose: 192 for a refused row
    // here, 152 for a connection lost during the fetch, 118 for the missing mail manager.
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Line: 192\r\n"))) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("disk quota reached")));
    EXPECT_TRUE(boxes[0].text.endsWith(QStringLiteral("\r\n\r\nGetEmails")));
    // Both messages remain, including the one whose insert had succeeded, so nothing may be
    // deleted from the server before the whole batch is stored.
    EXPECT_EQ(servers.mailbox(QStringLiteral("bob")).size(), 2);
}

// The shared folder on a real small file system that fills up during the download.
class FullDiskTest : public GetEmailsTest {
protected:
    // The base SetUp() comes first because the shared folder lies inside the office's temporary
    // folder, and a mount point has to exist before mount(). Mounting needs privileges, so without
    // them the test is skipped, not failed.
    void SetUp() override {
        GetEmailsTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(sharedDir()));
        m_mountPoint = QFile::encodeName(sharedDir());
        // 200k is 204800 bytes, while the four bodies of 60000 bytes delivered by the test need
        // 240000, so the batch can never be saved whole.
        if (::mount("tmpfs", m_mountPoint.constData(), "tmpfs", 0, "size=200k") != 0) {
            GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
        }
        m_mounted = true;
    }
    // Runs after a skipped SetUp() too, hence the m_mounted check. MNT_DETACH takes the mount away
    // even if a file in it is still open, so that the temporary folder can be removed afterwards.
    void TearDown() override {
        if (m_mounted) {
            ::umount2(m_mountPoint.constData(), MNT_DETACH);
        }
        GetEmailsTest::TearDown();
    }

private:
    QByteArray m_mountPoint;
    bool m_mounted = false;
};

TEST_F(FullDiskTest, FailedSaveStoresNothingAndEveryRunAgainStoresNothing) {
    for (int i = 0; i < 4; ++i) {
        servers.deliver(QStringLiteral("bob"),
                        message("a@example.test", QStringLiteral("m%1").arg(i),
                                "Tue, 05 Mar 2024 09:07:00 +0000", QByteArray(60000, 'x')));
    }
    addUser(QStringLiteral("u"), {popAccount(QStringLiteral("bob"))});

    // The second run starts from what the first left. It meets the same error with the same four
    // messages on the server, which shows that a failed run neither loses mail nor leaves files
    // behind.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Without this the second run would count the first run's box as well, and the check for
        // exactly one box would fail.
        boxes.clear();
        download(QStringLiteral("u"));

        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("No space left on device")))
            << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].text.endsWith(QStringLiteral("GetEmails")));
        EXPECT_TRUE(storedMessages().empty());
        EXPECT_TRUE(storedFiles(sharedDir()).isEmpty()) << storedFiles(sharedDir()).join(' ').toStdString();
        EXPECT_EQ(servers.mailbox(QStringLiteral("bob")).size(), 4);
    }
}

TEST_F(GetEmailsTest, MalformedMessageIsStoredAsWellAsItParses) {
    // The first line has no colon, the second holds bytes that are not valid UTF-8, and lines end
    // in a bare LF. Such a message must still be stored and deleted like others, or it would block
    // the mailbox on every run.
    const QByteArray junk = "this line is no header\x01\nSubject \xff\xfe\n\nbody without headers \xd7\xa9\n";
    servers.deliver(QStringLiteral("bob"), junk);
    addUser(QStringLiteral("u"), {popAccount(QStringLiteral("bob"))});

    download(QStringLiteral("u"));

    const auto rows = storedMessages();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0]["msgFrom"].toString().endsWith('"'));
    EXPECT_TRUE(readFile(rows[0]["msgDocPath"].toString()).contains("body without headers"));
    EXPECT_TRUE(servers.mailbox(QStringLiteral("bob")).isEmpty());
    EXPECT_TRUE(boxes.empty());
}

// A NUL ends a text for SQL's text functions and every reader of C strings: stored as it came, the
// text after it could never be found or seen. The .eml file keeps the bytes as they came.
TEST_F(GetEmailsTest, NulIsStoredAsTheReplacementCharacterAndTheTextAfterItStaysSearchable) {
    // The NUL is added as a one-byte array because a string literal appended to a QByteArray is
    // read only up to its first NUL.
    const QByteArray nul(1, '\0');
    const QByteArray raw = "From: Raw" + nul + "Name <nul@example.test>\r\nTo: bob@example.test\r\n" +
                           "Subject: =?utf-8?q?encoded=00word?= raw" + nul + "tail\r\n" +
                           "Date: Tue, 05 Mar 2024 09:07:00 +0000\r\nMIME-Version: 1.0\r\n" +
                           "Content-Type: text/plain; charset=utf-8\r\n\r\nbefore " + nul + " after\r\n";
    servers.deliver(QStringLiteral("bob"), raw);
    addUser(QStringLiteral("u"), {popAccount(QStringLiteral("bob"))});

    download(QStringLiteral("u"));

    // boxes[0] is evaluated only when the assertion fails, that is, when there is a box, so an
    // empty vector is never indexed.
    ASSERT_TRUE(boxes.empty()) << boxes[0].text.toStdString();
    QSqlQuery q(db->database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT msgBody, msgBody LIKE '%after%', msgSubject LIKE '%word%', "
                                      "msgDocPath FROM tblCaseActEmails")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("before \uFFFD after\r\n"));
    EXPECT_TRUE(q.value(1).toBool()) << "the body is found by the text after the NUL";
    EXPECT_TRUE(q.value(2).toBool()) << "a NUL inside an encoded word stays searchable";
    EXPECT_EQ(readFile(q.value(3).toString()), raw);
    EXPECT_FALSE(q.next());

    // No text column holds a NUL, wherever the parser let one through: SQL sees each whole.
    for (const char* column : {"msgFrom", "msgTo", "msgSubject", "msgBody", "msgDate", "msgTime"}) {
        SCOPED_TRACE(column);
        ASSERT_TRUE(
            q.exec(QStringLiteral("SELECT %1, length(%1) FROM tblCaseActEmails").arg(QLatin1String(column))));
        ASSERT_TRUE(q.next());
        EXPECT_FALSE(q.value(0).toString().contains(QChar(u'\0')));
        // SQLite's length() stops at the first NUL, so a hidden one would make it smaller than the
        // QString's size. The two agree otherwise because the text here has no characters outside
        // the BMP.
        EXPECT_EQ(q.value(1).toInt(), q.value(0).toString().size());
    }
}

// A POP3 server that fails on purpose (scripted_pop3.py), for the paths Dovecot cannot show.
class ScriptedServerTest : public GetEmailsTest {
protected:
    // Keeps MailOffice::SetUp() from starting the regular mail servers; the script started by
    // startScripted() takes their place.
    bool needsServers() const override { return false; }
    // The scripted server offers no STLS; small time limits keep the slow cases short.
    QByteArray mailSettings() const override {
        // Read while SetUp() writes the settings file, so a derived fixture must change
        // m_allowPlainLogin before it calls the base SetUp().
        return "AllowPlainLogin=" + m_allowPlainLogin + "\nTimeoutSeconds=2\n";
    }

    // Must run before scriptedAccount(), which copies m_host. The script gets the folder and the
    // mode as arguments and reports its port through a file there, which is polled every 10 ms for
    // up to 10 seconds.
    void startScripted(const QString& mode) {
        ASSERT_TRUE(m_dir.isValid());
        m_server.start(
            MailTestServers::python(),
            {MailTestServers::sourceDir() + QStringLiteral("/tests/component/mail/scripted_pop3.py"),
             m_dir.path(), mode});
        ASSERT_TRUE(m_server.waitForStarted());
        const QString portFile = QDir(m_dir.path()).filePath(QStringLiteral("port"));
        QDeadlineTimer deadline(10000);
        while (!QFile::exists(portFile) && !deadline.hasExpired()) {
            QThread::msleep(10);
        }
        m_host = QStringLiteral("127.0.0.1:") + QString::fromLatin1(readFile(portFile));
    }
    void TearDown() override {
        // The server is killed and waited for so that it no longer writes its logs when the
        // temporary folder is removed.
        m_server.kill();
        m_server.waitForFinished();
        GetEmailsTest::TearDown();
    }

    Account scriptedAccount() const {
        // The password is the text that tests search for in the server's log and in the boxes, so
        // it must change there as well. The null port and SSL fields are stored as NULL.
        return {QStringLiteral("bob@example.test"), QString(), m_host,   QStringLiteral("bob"),
                QStringLiteral("bob-secret"),       QString(), QString()};
    }
    QByteArray commands() const {
        // Read afresh on each call, so a test can poll it while the server runs. A log that does
        // not exist yet reads as empty.
        return readFile(QDir(m_dir.path()).filePath(QStringLiteral("commands.log")));
    }

    QByteArray received() const {
        return readFile(QDir(m_dir.path()).filePath(QStringLiteral("received.log")));
    }

    QByteArray m_allowPlainLogin = "127.0.0.1";

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_host;
};

// A server without STLS on a host that the settings do not name: no password goes out, and the
// user sees the login failure.
class PlainLoginRefusedTest : public ScriptedServerTest {
protected:
    void SetUp() override {
        m_allowPlainLogin = "mail.office.lan";
        ScriptedServerTest::SetUp();
    }
};

TEST_F(PlainLoginRefusedTest, PasswordIsNeverSentWithoutStls) {
    startScripted(QStringLiteral("normal"));
    addUser(QStringLiteral("u"), {scriptedAccount()});

    download(QStringLiteral("u"));

    popups::frmAlert& alert = popups::frmAlert::defaultInstance();
    EXPECT_TRUE(alert.isVisible());
    EXPECT_EQ(alert.frame().message(), kLoginFailureMessage);
    alert.frame().closeRequest();
    EXPECT_FALSE(received().contains("bob-secret")) << received().toStdString();
    EXPECT_FALSE(received().contains("PASS"));
    EXPECT_TRUE(storedMessages().empty());
}

// The time limits of the settings hold for the whole run: a server that trickles is given up.
TEST_F(ScriptedServerTest, TricklingServerIsGivenUpByTheSettingsLimit) {
    startScripted(QStringLiteral("trickle"));
    addUser(QStringLiteral("u"), {scriptedAccount()});

    download(QStringLiteral("u"));

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("sent too slowly"))) << boxes[0].text.toStdString();
    EXPECT_TRUE(storedMessages().empty());
    EXPECT_FALSE(commands().contains("DELE"));
}

TEST_F(ScriptedServerTest, CountFailureReportsTheComponentsTextThenTheReleasedManager) {
    startScripted(QStringLiteral("count-fails"));
    // The same account twice: the first meets the failed count, the second shows what that failure
    // does to the accounts that follow. That makes two boxes, in this order.
    addUser(QStringLiteral("u"), {scriptedAccount(), scriptedAccount()});

    download(QStringLiteral("u"));

    ASSERT_EQ(boxes.size(), 2u);
    // Nothing was raised: the report has no error, and the component's text as its place.
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Line: 0\r\n0\r\n\r\n\r\n\r\n\r\n\r\n")))
        << boxes[0].text.toStdString();
    EXPECT_GT(boxes[0].text.size(), 20);
    EXPECT_FALSE(boxes[0].text.contains(QStringLiteral("bob-secret")));
    // The next account meets the released mail manager.
    EXPECT_TRUE(boxes[1].text.startsWith(QStringLiteral("Line: 118\r\n424\r\n")))
        << boxes[1].text.toStdString();
    EXPECT_TRUE(boxes[1].text.endsWith(QStringLiteral("GetEmails")));
    EXPECT_TRUE(storedMessages().empty());
}

TEST_F(ScriptedServerTest, ServerDroppingMidFetchLosesNothing) {
    startScripted(QStringLiteral("drop-mid-fetch"));
    addUser(QStringLiteral("u"), {scriptedAccount()});

    download(QStringLiteral("u"));

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Line: 152\r\n"))) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.endsWith(QStringLiteral("GetEmails")));
    EXPECT_TRUE(storedMessages().empty());
    // POP3 removes nothing without DELE, so its absence from the log shows that the mail is still
    // on the server.
    EXPECT_FALSE(commands().contains("DELE")) << commands().toStdString();
}

// The connection, login, LIST and the fetch of the messages do not wait for the window to slide
// in: with no event loop running (so the window never arrives) they still happen, and nothing is
// stored, deleted or shown. On arrival what they found is used, and the bar shows the fetch's
// progress as if it had run then.
TEST_F(ScriptedServerTest, MessagesAreFetchedWhileTheWindowSlidesIn) {
    startScripted(QStringLiteral("normal"));
    addUser(QStringLiteral("u"), {scriptedAccount()});

    // Called directly because download() would run the event loop at once, and the window would
    // then arrive.
    GetEmails(QStringLiteral("u"), true);
    auto* w = newestWindow<frmEmail>();
    ASSERT_NE(w, nullptr);
    QDeadlineTimer deadline(20000);
    while (commands().count("RETR") < 3 && !deadline.hasExpired()) {
        QThread::msleep(10);
    }
    // Leaves time for a wrong extra RETR or an early DELE to reach the log before the checks
    // below.
    QThread::msleep(100);
    EXPECT_EQ(commands().count("RETR"), 3) << commands().toStdString();
    EXPECT_FALSE(commands().contains("DELE"));
    EXPECT_FALSE(w->mStarted());
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(storedMessages().empty());

    ASSERT_TRUE(runUntilDone(w));
    EXPECT_TRUE(boxes.empty()) << boxes[0].text.toStdString();
    EXPECT_EQ(storedMessages().size(), 3u);
    // Still three, and one session below: on arrival the messages already fetched are used over
    // the same connection, not read a second time.
    EXPECT_EQ(commands().count("RETR"), 3) << commands().toStdString();
    EXPECT_EQ(commands().count("DELE"), 3) << commands().toStdString();
    EXPECT_EQ(commands().count("# session"), 1) << commands().toStdString();
    // 100 for the fetch, then three steps of 33 (100 / 3 rounded) for the stored messages.
    EXPECT_EQ(w->progressState().value, 199.0f);
}

TEST_F(ScriptedServerTest, ServerThatKnowsNoCapaIsStillReadWhole) {
    startScripted(QStringLiteral("no-capa"));
    addUser(QStringLiteral("u"), {scriptedAccount()});

    download(QStringLiteral("u"));

    EXPECT_TRUE(boxes.empty()) << boxes[0].text.toStdString();
    EXPECT_EQ(storedMessages().size(), 3u);
    // In POP3, DELE only marks a message; the server removes it when the session ends with QUIT.
    // The last DELE must therefore be followed by QUIT, not by a dropped connection.
    EXPECT_TRUE(commands().contains("DELE 3\nQUIT")) << commands().toStdString();
}

} // namespace
