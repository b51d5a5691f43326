/*
 * Runs the send verb with many kinds of flags, attachments and accounts, and judges each run by
 * what the servers received and which boxes the user saw. The main fixture's send() starts the
 * verb, counts how often its window is shown and waits for the end; the tests then read the
 * mailbox, the SMTP log and the recorded boxes. Boxes, mail and log entries pile up within a test,
 * so loops over cases clear them or count from where they stood. Two smaller fixtures do without
 * servers, for an unreachable database and for the query plans.
 */
#include "MailOffice.h"
#include "mail/AccountQueries.h"
#include "mail/DoSendEmail.h"
#include "mail/MailVerbs.h"
#include "mail/frmSendEmail.h"
#include "platform/mail/MailMessage.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace nuvro;
using namespace nuvro::mail;

namespace {

class SendEmailsTest : public MailOffice {
protected:
    // Runs the verb as the command line gives it and waits until its window is done.
    frmSendEmail* send(const QString& sTo, const QString& sFrom, const QString& sSubject,
                       const QString& sBody, const QString& sFile = QString(),
                       const QString& html = QStringLiteral("False"),
                       const QString& receipt = QStringLiteral("False")) {
        SendEmails(sTo, sFrom, sSubject, sBody, sFile, html, receipt);
        auto* w = newestWindow<frmSendEmail>();
        if (w == nullptr) {
            ADD_FAILURE() << "no send window";
            return nullptr;
        }
        // A fresh counter for each send, put on the window before the event loop runs its work.
        // The counter it replaces is destroyed, which also takes it off its window as an event
        // filter.
        shows = std::make_unique<ShowCounter>();
        w->installEventFilter(shows.get());
        EXPECT_TRUE(runUntilDone(w));
        return w;
    }

    QByteArray newestIn(const QString& user) const {
        QStringList files = servers.mailbox(user);
        // These are full paths, so the folder counts before the name: a message in "new" sorts
        // after those in "cur".
        files.sort(); // delivery names start with the time
        return files.isEmpty() ? QByteArray() : readFile(files.last());
    }

    // Returns the full path. The file is closed, and so flushed, when f goes out of scope, before
    // the caller can attach it.
    QString writeFile(const QString& name, const QByteArray& bytes) const {
        QFile f(QDir(folder()).filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }

    // Belongs to the latest send(); null until the first one.
    std::unique_ptr<ShowCounter> shows;
};

TEST_F(SendEmailsTest, FlagTextsChooseHtmlBodyAndReadReceipt) {
    addUser(QStringLiteral("dana"), {smtpAccount(QStringLiteral("alice"))});
    // Here "No", "FALSE", "false" and "0" turn a flag off. An empty text leaves it on, and so does
    // " no", as the blank in front makes it another word.
    const struct {
        QString html;
        QString receipt;
        bool htmlBody;
        bool receiptAsked;
    } cases[] = {
        {"", "", true, true},         {"No", "FALSE", false, false}, {"0", "1", false, true},
        {"false", "-1", false, true}, {"1", " no", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html.toStdString() + "/" + c.receipt.toStdString());
        // Bob's mail is not fetched between the cases, so each one must add exactly one message to
        // what is there.
        const int before = servers.mailbox(QStringLiteral("bob")).size();
        send(QStringLiteral("bob@example.test"), QStringLiteral("dana"), QStringLiteral("s"),
             QStringLiteral("<b>x</b>"), QString(), c.html, c.receipt);
        ASSERT_EQ(servers.mailbox(QStringLiteral("bob")).size(), before + 1);
        const QByteArray raw = newestIn(QStringLiteral("bob"));
        EXPECT_EQ(raw.contains("text/html"), c.htmlBody);
        EXPECT_EQ(raw.contains("text/plain"), !c.htmlBody);
        EXPECT_EQ(raw.contains("Disposition-Notification-To"), c.receiptAsked);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SendEmailsTest, UnreadableAttachmentIsLeftOutAndTheSendGoesAhead) {
    addUser(QStringLiteral("dana"), {smtpAccount(QStringLiteral("alice"))});
    const QString present = writeFile(QStringLiteral("agreement one.txt"), "signed terms");
    const QString missing = QDir(folder()).filePath(QStringLiteral("gone.pdf"));

    // The list has three parts: a readable file whose name has a blank, a file that was not
    // created, and the empty text after the last semicolon. Neither of the last two may stop the
    // send or bring up a box.
    send(QStringLiteral("bob@example.test"), QStringLiteral("dana"), QStringLiteral("s"), QStringLiteral("b"),
         present + ";" + missing + ";");

    const QByteArray raw = newestIn(QStringLiteral("bob"));
    EXPECT_TRUE(raw.contains("agreement one.txt"));
    EXPECT_FALSE(raw.contains("gone.pdf"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SendEmailsTest, FileNamesCannotWriteHeaderLines) {
    addUser(QStringLiteral("dana"), {smtpAccount(QStringLiteral("alice"))});
    // Written into a header unchanged, this name would start lines of its own that read as "Bcc:"
    // and "X-Injected:". The two names together cover CRLF, LF followed by CR, and LF alone.
    const QString hostile =
        writeFile(QStringLiteral("a\r\nBcc: eve@example.test\r\nX-Injected: 1\n\rb.txt"), "x");
    const QString bareLf = writeFile(QStringLiteral("c\nX-Injected: 2.txt"), "y");

    send(QStringLiteral("bob@example.test"), QStringLiteral("dana"), QStringLiteral("s"), QStringLiteral("b"),
         hostile + ";" + bareLf);

    const QByteArray raw = newestIn(QStringLiteral("bob"));
    // The loop below would pass on an empty message without having checked anything.
    ASSERT_FALSE(raw.isEmpty());
    for (const QByteArray& line : raw.split('\n')) {
        EXPECT_FALSE(line.startsWith("Bcc:")) << line.constData();
        EXPECT_FALSE(line.startsWith("X-Injected:")) << line.constData();
    }
    // The names have to be made harmless, not the files dropped; a message without attachments
    // would pass the loop above too.
    EXPECT_EQ(mailcore::MailMessage::fromMime(raw).NumAttachments(), 2);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SendEmailsTest, AccountProblemsSendNothing) {
    Account noPassword = smtpAccount(QStringLiteral("alice"));
    noPassword.password.clear();
    Account noServer = smtpAccount(QStringLiteral("alice"));
    noServer.og = QString();
    Account badPort = smtpAccount(QStringLiteral("alice"));
    // Not a number, so the send has to end in the "Type mismatch" box expected below.
    badPort.port = QStringLiteral("smtp");
    addUser(QStringLiteral("nopass"), {noPassword});
    addUser(QStringLiteral("noserver"), {noServer});
    addUser(QStringLiteral("badport"), {badPort});

    const struct {
        QString user;
        QString boxText; // empty: no box at all
        // Compared only when boxText is not empty.
        MessageIcon icon;
    } cases[] = {
        {"nobody", "", MessageIcon::None},
        {"noserver", "", MessageIcon::None}, // accounts without an outgoing server are not selected
        {"nopass", texts::kNoPassword, MessageIcon::Warning},
        {"badport", "Type mismatch", MessageIcon::Error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user.toStdString());
        // Boxes from the case before would otherwise be counted again.
        boxes.clear();
        frmSendEmail* w =
            send(QStringLiteral("bob@example.test"), c.user, QStringLiteral("s"), QStringLiteral("b"));
        ASSERT_NE(w, nullptr);
        // The window is created in all four cases, but the account is judged before there is
        // anything to show.
        EXPECT_EQ(shows->shows, 0) << "the window stays hidden";
        if (c.boxText.isEmpty()) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_TRUE(boxes[0].text.contains(c.boxText)) << boxes[0].text.toStdString();
            EXPECT_EQ(boxes[0].icon, c.icon);
        }
    }
    EXPECT_TRUE(servers.mailbox(QStringLiteral("bob")).isEmpty());
    // Checked once for all the cases: not even a login that was then dropped may have left an
    // entry.
    EXPECT_TRUE(servers.smtpLog().isEmpty());
}

// The account's OGSSL and OGPort texts as the servers saw them: only "0" or nothing turns the secure
// connection off, "False" included; a port of "0" or nothing leaves the default of the chosen
// security. An empty EmailLogin is still tried, without AUTH. The office user is named in other
// letter case than the database holds.
TEST_F(SendEmailsTest, SecurityAndPortTextsOfTheAccountChooseTheConnection) {
    const QString plain = servers.value(QStringLiteral("SMTP_PORT"));
    const QString startTls = servers.value(QStringLiteral("SMTP_STARTTLS_PORT"));
    // Exactly one of listener and failedAt is filled in each case. With a port of "0", OGSSL "1"
    // leads to 465 and an empty OGSSL to 25, which shows that the default port follows the
    // security chosen.
    const struct {
        QString login;
        QString ssl;
        QString port;
        QString listener; // the server that took the message; empty: the send failed
        QString failedAt; // the server named in the box shown then
    } cases[] = {
        {"alice", "", plain, "plain", ""},
        {"alice", "0", plain, "plain", ""},
        {"alice", "False", startTls, "starttls", ""},
        {"alice", "1", startTls, "starttls", ""},
        {"alice", "0", startTls, "", "127.0.0.1:" + startTls}, // in the clear: refused before STARTTLS
        {"alice", "1", "0", "", "127.0.0.1:465"},              // TLS from the start on its own port
        {"alice", "", "0", "", "127.0.0.1:25"},
        {"alice", QString(), QString(), "", "127.0.0.1:25"},
        {"", "", plain, "", "127.0.0.1:" + plain}, // no login: no AUTH, which the server requires
    };
    int user = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("login '%1', OGSSL '%2', OGPort '%3'").arg(c.login, c.ssl, c.port).toStdString());
        Account account = smtpAccount(QStringLiteral("alice"));
        account.login = c.login;
        account.ssl = c.ssl;
        account.port = c.port;
        // A new owner for each case, "office user 1" to "office user 9", so that no case finds the
        // account of another.
        const QString owner = QStringLiteral("office user %1").arg(++user);
        addUser(owner, {account});
        boxes.clear();
        // Each log entry ends with a newline, so this is the number of entries so far. With two
        // logged and a third added, split gives three entries and an empty rest, and mid(2) starts
        // at the new one. If nothing was added, only the empty rest remains.
        const qsizetype logged = servers.smtpLog().count('\n');

        // The upper-case name must still find the owner stored in lower case.
        send(QStringLiteral("bob@example.test"), owner.toUpper(), QStringLiteral("s"), QStringLiteral("b"));

        const QList<QByteArray> log = servers.smtpLog().split('\n').mid(logged);
        if (c.listener.isEmpty()) {
            EXPECT_EQ(log.join().trimmed(), QByteArray());
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_TRUE(boxes[0].text.contains(c.failedAt)) << boxes[0].text.toStdString();
            EXPECT_EQ(shows->shows, 1) << "the window shows while it tries";
        } else {
            EXPECT_TRUE(boxes.empty());
            ASSERT_FALSE(log.isEmpty());
            const QJsonObject entry = QJsonDocument::fromJson(log[0]).object();
            EXPECT_EQ(entry["listener"].toString(), c.listener);
            // Both TLS and STARTTLS count as secure here; just the plain listener must report
            // false.
            EXPECT_EQ(entry["tls"].toBool(), c.listener != "plain");
            EXPECT_EQ(entry["login"].toString(), c.login);
        }
    }
}

TEST_F(SendEmailsTest, RefusedSendShowsTheComponentsErrorWithoutThePassword) {
    Account wrong = smtpAccount(QStringLiteral("alice"));
    // A text that would not turn up in an error message by chance, so finding it there means the
    // password was shown.
    wrong.password = QStringLiteral("Wr0ng-Pa55");
    addUser(QStringLiteral("dana"), {wrong});

    // Unlike the account problems above, this one comes to light during the send, so the window
    // has been shown and must be hidden again at the end.
    frmSendEmail* w = send(QStringLiteral("bob@example.test"), QStringLiteral("dana"), QStringLiteral("s"),
                           QStringLiteral("b"));

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, MessageIcon::None);
    EXPECT_FALSE(boxes[0].text.isEmpty());
    EXPECT_FALSE(boxes[0].text.contains(QStringLiteral("Wr0ng-Pa55")));
    EXPECT_GT(shows->shows, 0) << "the window shows while it sends";
    EXPECT_FALSE(w->isVisible());
    // The global office object must be gone once the window has closed itself.
    EXPECT_EQ(globals().gJumper, nullptr) << "closing the send window ran CloseAppIfIdle";
    EXPECT_TRUE(servers.mailbox(QStringLiteral("bob")).isEmpty());
}

class SendWithoutDatabaseTest : public SendEmailsTest {
protected:
    bool needsServers() const override { return false; }
};

TEST_F(SendWithoutDatabaseTest, UnreachableDatabaseOpensNoWindow) {
    // Replaces the settings the fixture prepared, so it has to be written before the verb opens
    // the database.
    QFile ini(qEnvironmentVariable("ORV_NUVRO_JUMPER_INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Database]\nDatabase=missing/folder/office.db\n");
    ini.close();

    // Called directly because send() reports a missing window as a failure, and here no window is
    // the right result.
    SendEmails(QStringLiteral("bob@example.test"), QStringLiteral("dana"), QStringLiteral("s"),
               QStringLiteral("b"), QString(), QString(), QString());

    // The verb has to end without a trace: no popup left active, no office object and no box.
    EXPECT_FALSE(popups::PopupFrame::anyActive());
    EXPECT_EQ(globals().gJumper, nullptr);
    EXPECT_TRUE(boxes.empty());
}

class AccountQueryPlanTest : public SendEmailsTest {
protected:
    bool needsServers() const override { return false; }
};

// Both mail verbs find the owner through its letter-case-blind index, not by reading every owner.
TEST_F(AccountQueryPlanTest, BothAccountQueriesUseTheOwnerNameIndex) {
    for (const QString& sql : {sendAccountQuery(QStringLiteral("Dana"), data::Dialect::SQLite).sql,
                               downloadAccountQuery(QStringLiteral("Dana"), data::Dialect::SQLite).sql}) {
        QSqlQuery q(db->database());
        // SQLite answers with the steps it would take, one row each, without running the query
        // itself. The "=?" in the text below is how it writes a lookup by value.
        ASSERT_TRUE(q.exec("EXPLAIN QUERY PLAN " + sql));
        QStringList plan;
        while (q.next()) {
            plan << q.value(QStringLiteral("detail")).toString();
        }
        // COVERING means the lookup is answered from the index alone, without reading the table.
        EXPECT_TRUE(plan.join('\n').contains("USING COVERING INDEX ixBankOwnerNameNoCase (OwenrName=?)"))
            << plan.join('\n').toStdString();
        // The check above is met by one good step; this one makes sure that no other step walks
        // through a whole table or index.
        EXPECT_FALSE(plan.join('\n').contains("SCAN")) << plan.join('\n').toStdString();
    }
}

} // namespace
