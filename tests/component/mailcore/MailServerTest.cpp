// The mail manager against real servers on loopback: Dovecot for POP3 and the aiosmtpd server for
// SMTP, both with certificates of a test CA (see TestMailServers.h).

#include "component/mailcore/TestMailServers.h"
#include "platform/error/Error.h"
#include "platform/mail/MailManager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace nuvro::mailcore;
using nuvro::testing::TestMailServers;

namespace {

// The tests all work on this one shared set of servers, so mailboxes and logs carry over from test
// to test. A test that counts mail clears its mailbox first, and one that counts log entries takes
// the number beforehand and compares the difference.
TestMailServers& servers() {
    return TestMailServers::shared();
}

// The port of a POP3 server travels inside the host string, whereas SMTP has a port setting of its
// own. A test that wants another POP3 port therefore replaces the whole host.
QString hostPort(quint16 port) {
    return servers().popHost(port);
}

// Routes a well-known port of the loopback host to one of the test servers' free ports.
QString route(int wellKnown, quint16 actual) {
    // With 465 and a free port 40465 this gives "host:465:host:40465": first the address the
    // manager asks for, then the one really connected to. The manager still works with the
    // well-known port, so whatever it decides by port number is tested as in real use.
    return QStringLiteral("127.0.0.1:%1:127.0.0.1:%2").arg(wellKnown).arg(actual);
}

// A manager set up for one user's incoming mailbox over plain POP3 with STLS.
void usePop(MailManager& mm, const QString& user, const QString& caFile = servers().caFile()) {
    // The CA file comes from the parameter so that a test can pass one that does not match the
    // server's certificate. Tests that need another host or password set it again after this call,
    // before the first use of the mailbox.
    mm.SetCaFile(caFile);
    mm.SetPopHost(hostPort(servers().pop3Port()));
    mm.SetPopUsername(user);
    mm.SetPopPassword(servers().password(user));
}

// The ssl flag asks for TLS but does not alone say which kind: on port 465, or 0 for none given,
// TLS starts with the connection, and on another port it comes through STARTTLS. The separate
// StartTls switch is not touched here.
void useSmtp(MailManager& mm, const QString& user, quint16 port, bool ssl) {
    mm.SetCaFile(servers().caFile());
    mm.SetSmtpHost(servers().host());
    mm.SetSmtpPort(port);
    mm.SetSmtpUsername(user);
    mm.SetSmtpPassword(servers().password(user));
    mm.SetSmtpSsl(ssl);
}

// The addresses go in as given, with no check here, so a test can pass an empty recipient list or
// a malformed sender and see how SendEmail answers.
MailMessage simpleMessage(const QString& from, const QStringList& to, const QString& subject) {
    MailMessage m;
    m.SetCharset(QStringLiteral("windows-1255"));
    for (const QString& address : to)
        m.AddTo(QString(), address);
    m.SetFrom(from);
    m.SetSubject(subject);
    m.SetBody(QStringLiteral("body of ") + subject);
    return m;
}

// The body grows by whole lines of 61 bytes until it holds at least bodyBytes, so it can run over
// by up to 60: the default of 100 gives two lines, 122 bytes. Line ends are bare \n here; over
// POP3 they arrive as \r\n.
QByteArray rawMessage(const QString& subject, int bodyBytes = 100) {
    QByteArray body;
    while (body.size() < bodyBytes)
        body += "line of text for the message body, long enough to look real.\n";
    return "From: sender@example.test\nTo: office@example.test\nSubject: " + subject.toUtf8() +
           "\nDate: Tue, 05 Mar 2024 09:07:00 +0000\n\n" + body;
}

// Asks through a manager of its own, so the answer does not depend on the session or the fetched
// state of the manager under test. Each call adds a login for the user, so compare login counts
// before calling it. A failure shows as -1, not as an empty mailbox.
int countOnServer(const QString& user) {
    MailManager mm;
    usePop(mm, user);
    return mm.GetMailboxCount();
}

// --- Sending ---

TEST(MailServerSend, EverySecurityModeDeliversOverTheExpectedListener) {
    const struct {
        const char* name;
        int port; // what the account row holds
        bool smtpSsl;
        bool startTls;
        // Only port 465 is rerouted. The first two cases reach the smtps listener only if the
        // manager asks for 465 itself, also when the account holds port 0.
        QStringList connectTo;
        const char* listener;
        bool tls;
    } cases[] = {
        {"TLS from the start, no port", 0, true, false, {route(465, servers().smtpsPort())}, "smtps", true},
        {"TLS from the start, 465", 465, true, false, {route(465, servers().smtpsPort())}, "smtps", true},
        {"SSL switch on another port: STARTTLS",
         servers().smtpStartTlsPort(),
         true,
         false,
         {},
         "starttls",
         true},
        {"StartTls switch alone", servers().smtpStartTlsPort(), false, true, {}, "starttls", true},
        {"both off: plain", servers().smtpPort(), false, false, {}, "plain", false},
    };
    servers().clearMailbox(QStringLiteral("dave"));
    // The mailbox is cleared once, before the loop, so the expected number of waiting messages
    // rises with each case, from 1 to 5.
    int delivered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MailManager mm;
        useSmtp(mm, QStringLiteral("alice"), static_cast<quint16>(c.port), c.smtpSsl);
        mm.SetStartTls(c.startTls);
        mm.SetConnectTo(c.connectTo);
        const QString subject = QString::fromUtf8(c.name);
        // A failed send must end the test here, because the last log entry read below would then
        // belong to an earlier case.
        ASSERT_EQ(
            mm.SendEmail(simpleMessage(servers().address("alice"), {servers().address("dave")}, subject)), 1)
            << mm.LastErrorText().toStdString();
        EXPECT_TRUE(mm.LastErrorText().isEmpty());
        const QJsonObject entry = servers().smtpLog().constLast();
        EXPECT_EQ(entry.value("listener").toString().toStdString(), c.listener);
        EXPECT_EQ(entry.value("tls").toBool(), c.tls);
        EXPECT_EQ(entry.value("login").toString(), QStringLiteral("alice"));
        EXPECT_EQ(servers().waitingCount(QStringLiteral("dave")), ++delivered);
    }
}

TEST(MailServerSend, RefusalsGiveAClearErrorAndSendNothing) {
    const QString alice = QStringLiteral("alice");
    const QString secret = servers().password(alice);
    const struct {
        const char* name;
        // Most setups first make a working account and then spoil one thing, so the refusal has a
        // single cause. The override has to follow useSmtp, which would otherwise set the right
        // value again.
        std::function<void(MailManager&)> setup;
        const char* expected; // in LastErrorText
    } cases[] = {
        {"wrong password",
         [&](MailManager& mm) {
             useSmtp(mm, alice, servers().smtpStartTlsPort(), true);
             // The wrong password contains the real one, so the check that the error text lacks
             // the secret also catches a message that repeats the password that was tried.
             mm.SetSmtpPassword(QStringLiteral("not-") + secret);
         },
         "refused the user name or password"},
        {"certificate of another CA with the same name",
         [&](MailManager& mm) {
             useSmtp(mm, alice, servers().smtpStartTlsPort(), true);
             // Since both CAs bear the same name, matching the issuer's name is not enough to
             // accept the certificate: the signature has to be checked against the CA's key.
             mm.SetCaFile(servers().otherCaFile());
         },
         "certificate could not be verified"},
        {"test CA not trusted at all, TLS from the start",
         [&](MailManager& mm) {
             useSmtp(mm, alice, 465, true);
             mm.SetCaFile(QString());
             mm.SetConnectTo({route(465, servers().smtpsPort())});
         },
         "certificate could not be verified"},
        {"STARTTLS required, server offers none",
         [&](MailManager& mm) { useSmtp(mm, alice, servers().smtpPort(), true); }, "STARTTLS"},
        {"nothing listens",
         [&](MailManager& mm) {
             useSmtp(mm, alice, 1, false); // port 1 on loopback: nothing there
         },
         "no connection could be made"},
        {"no login where the server requires one",
         [&](MailManager& mm) {
             useSmtp(mm, alice, servers().smtpStartTlsPort(), true);
             mm.SetSmtpUsername(QString());
         },
         "530"},
        {"host that is not a host", [&](MailManager& mm) { mm.SetSmtpHost(QStringLiteral("x/../y")); },
         "not a usable host"},
    };
    servers().clearMailbox(QStringLiteral("erin"));
    // Taken once before all the cases and compared after them, so a message accepted in any one of
    // them shows up as an extra log entry.
    const qsizetype logged = servers().smtpLog().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MailManager mm;
        c.setup(mm);
        EXPECT_EQ(
            mm.SendEmail(simpleMessage(servers().address(alice), {servers().address("erin")}, "refused")), 0);
        const QString error = mm.LastErrorText();
        EXPECT_TRUE(error.contains(QLatin1String(c.expected))) << error.toStdString();
        EXPECT_FALSE(error.contains(secret)) << error.toStdString();
    }
    EXPECT_EQ(servers().smtpLog().size(), logged);
    EXPECT_EQ(servers().waitingCount(QStringLiteral("erin")), 0);

    // Nothing to send to, or an unknown recipient.
    MailManager mm;
    useSmtp(mm, alice, servers().smtpStartTlsPort(), true);
    // One manager now serves several failing sends in a row. Each failure has to leave it usable
    // and put its own text in LastErrorText, or the next check would read the previous error.
    EXPECT_EQ(mm.SendEmail(simpleMessage(servers().address(alice), {}, "nobody")), 0);
    EXPECT_TRUE(mm.LastErrorText().contains(QLatin1String("no recipient")));
    EXPECT_EQ(mm.SendEmail(simpleMessage(servers().address(alice), {"nobody@example.test"}, "unknown")), 0);
    // 550 is the server's own reply code for the unknown recipient, so the error text has to pass
    // on what the server answered.
    EXPECT_TRUE(mm.LastErrorText().contains(QLatin1String("550"))) << mm.LastErrorText().toStdString();
    // A sender address that tries to add an envelope command.
    EXPECT_EQ(mm.SendEmail(simpleMessage(servers().address(alice) + "\r\nRCPT TO:<eve@example.test>",
                                         {servers().address("erin")}, "smuggled")),
              0);
    // A sender with a line break in it counts as no sender at all. If it were only cut at the
    // break, the message would go out to erin and the count below would be 1.
    EXPECT_TRUE(mm.LastErrorText().contains(QLatin1String("no sender address")))
        << mm.LastErrorText().toStdString();
    EXPECT_EQ(servers().waitingCount(QStringLiteral("erin")), 0);
}

TEST(MailServerSend, ProgressClimbsAndReaches100OnlyAfterAcceptance) {
    QTemporaryDir dir;
    QFile big(dir.filePath(QStringLiteral("big.bin")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    QByteArray chunk(1024, 'x');
    // 400 chunks of 1024 bytes make 409600 bytes, and more once encoded for mail, so that the
    // transfer passes through several percentages instead of jumping straight to the end.
    for (int i = 0; i < 400; ++i)
        big.write(chunk);
    // Closing writes out what is still buffered; the attachment is read from disk by its path
    // further down.
    big.close();

    MailManager mm;
    useSmtp(mm, QStringLiteral("alice"), servers().smtpStartTlsPort(), true);
    QList<qint32> seen;
    // The handler gets the abort flag by reference and can stop the transfer by setting it. Here
    // it must arrive as 0 and is left so, which lets the send go on.
    mm.OnSendPercentDone([&](qint32 percent, qint32& abort) {
        seen.append(percent);
        EXPECT_EQ(abort, 0);
    });
    MailMessage m = simpleMessage(servers().address("alice"), {servers().address("frank")}, "big");
    ASSERT_FALSE(m.AddFileAttachment(big.fileName()).isEmpty());
    ASSERT_EQ(mm.SendEmail(m), 1) << mm.LastErrorText().toStdString();
    ASSERT_GE(seen.size(), 3);
    EXPECT_EQ(seen.constLast(), 100);
    // Compares each value with its successor, so the last one is not held to the limit of 99.
    // Together with the check above, this means 100 is reported once, at the very end, and no
    // percentage is repeated.
    for (qsizetype i = 0; i + 1 < seen.size(); ++i) {
        EXPECT_LT(seen.at(i), seen.at(i + 1));
        EXPECT_LE(seen.at(i), 99);
    }
}

// --- The round trip: send, count, fetch without deleting, delete after storing ---

TEST(MailServerRoundTrip, HebrewHtmlWithAttachmentAndReceiptToTwoRecipients) {
    QTemporaryDir dir;
    const QString attachmentPath = dir.filePath(QStringLiteral("מסמך.pdf"));
    QFile attachment(attachmentPath);
    ASSERT_TRUE(attachment.open(QIODevice::WriteOnly));
    attachment.write("%PDF-1.4\n% a small test document\n");
    attachment.close();
    for (const char* user : {"bob", "carol"})
        servers().clearMailbox(QString::fromUtf8(user));

    const QString subject = QStringLiteral("פגישה בנושא תיק 42");
    const QString html =
        QStringLiteral("<html><body dir=\"rtl\"><p>שלום, מצורף <b>המסמך</b>.</p></body></html>");
    MailManager sender;
    // Port 0 with the SSL switch makes the manager ask for 465, which is why the route for that
    // port has to be set before sending.
    useSmtp(sender, QStringLiteral("alice"), 0, true);
    sender.SetConnectTo({route(465, servers().smtpsPort())});
    MailMessage m;
    m.SetCharset(QStringLiteral("windows-1255"));
    // The result is a success flag and not the number of recipients so far: the second call also
    // gives 1.
    EXPECT_EQ(m.AddTo(QString(), servers().address("bob")), 1);
    EXPECT_EQ(m.AddTo(QString(), servers().address("carol")), 1);
    m.SetFrom(servers().address("alice"));
    m.SetSubject(subject);
    m.SetHtmlBody(html);
    m.SetReadReceipt(true);
    EXPECT_FALSE(m.AddFileAttachment(attachmentPath).isEmpty());
    ASSERT_EQ(sender.SendEmail(m), 1) << sender.LastErrorText().toStdString();

    const QJsonObject entry = servers().smtpLog().constLast();
    EXPECT_EQ(entry.value("mail_from").toString(), servers().address("alice"));
    // Both recipients stand in one log entry, so the message was handed over once with two
    // envelope recipients and not sent twice.
    EXPECT_EQ(entry.value("rcpt_tos").toArray().size(), 2);
    EXPECT_EQ(servers().waitingCount(QStringLiteral("carol")), 1);

    // bob reads his mail over POP3 with STLS; the session stays open between fetch and delete.
    MailManager reader;
    usePop(reader, QStringLiteral("bob"));
    QList<qint32> percents;
    reader.OnReadPercentDone([&](qint32 percent, qint32&) { percents.append(percent); });
    EXPECT_EQ(reader.VerifyPopLogin(), 1) << reader.LastErrorText().toStdString();
    // The plain port offers STLS, so the login went over TLS.
    const QStringList logins = servers().loginLines(QStringLiteral("bob"));
    // Earlier sessions of bob may have left lines too, so only the newest counts. Calling last()
    // on an empty list is not allowed; the empty string used instead makes the TLS check fail with
    // a readable message.
    const QString login = logins.isEmpty() ? QString() : logins.last();
    EXPECT_TRUE(login.contains(QStringLiteral(", TLS"))) << login.toStdString();
    EXPECT_EQ(reader.GetMailboxCount(), 1);
    MailBundle bundle = reader.FetchAll();
    bundle.SortByDate(1);
    ASSERT_EQ(bundle.MessageCount(), 1);
    EXPECT_EQ(percents.constLast(), 100);
    const MailMessage& got = bundle.GetMessage(0);
    EXPECT_EQ(got.Subject(), subject);
    EXPECT_EQ(got.FromAddress(), servers().address("alice"));
    // Trimmed because the body may come back with a line end added at its end, which is no part of
    // the HTML that was set.
    EXPECT_EQ(got.HtmlBody().trimmed(), html);
    EXPECT_EQ(got.NumAttachments(), 1);
    EXPECT_TRUE(got.ReadReceiptRequested());
    EXPECT_LE(qAbs(got.Date().secsTo(QDateTime::currentDateTime())), 120);
    // Header text outside ASCII travels as =?charset?B?base64?=. Finding windows-1255 there shows
    // that the charset set on the message is also used for its headers.
    EXPECT_TRUE(got.toMime().contains("=?windows-1255?B?"));

    // Fetching deleted nothing: a second reader still sees the message.
    EXPECT_EQ(countOnServer(QStringLiteral("bob")), 1);

    const QString eml = dir.filePath(QStringLiteral("1.eml"));
    // The order from here on matters: save the message, flush the folder to disk, read the file
    // back, and only then delete on the server. Until the copy is known to be stored, the server
    // holds the only one. ASSERT keeps a failed save or sync from reaching the deletion.
    ASSERT_EQ(got.SaveEml(eml), 1);
    ASSERT_TRUE(syncFolder(dir.path()));
    QFile saved(eml);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(MailMessage::fromMime(saved.readAll()).Subject(), subject);

    // This has to be the same manager that fetched, with its session still open, since the
    // deletion covers what that session fetched.
    ASSERT_EQ(reader.DeleteFetched(), 1) << reader.LastErrorText().toStdString();
    EXPECT_EQ(countOnServer(QStringLiteral("bob")), 0);
    EXPECT_EQ(servers().waitingCount(QStringLiteral("bob")), 0);
    EXPECT_EQ(countOnServer(QStringLiteral("carol")), 1); // the other mailbox is untouched
}

TEST(MailServerFetch, DeletesExactlyWhatWasFetchedEvenWhenMoreArrives) {
    const QString user = QStringLiteral("carol");
    servers().clearMailbox(user);
    for (int i = 0; i < 3; ++i)
        servers().deliver(user, rawMessage(QStringLiteral("first %1").arg(i)));

    MailManager mm;
    usePop(mm, user);
    // Replaces the STLS port that usePop set. Port 995 selects TLS from the start, and the route
    // below leads it to the test server's real port.
    mm.SetPopHost(hostPort(995));
    mm.SetConnectTo({route(995, servers().pop3sPort())}); // TLS from the start
    mm.SetPopUsername(user);
    mm.SetPopPassword(servers().password(user));
    const qsizetype loginsBefore = servers().loginLines(user).size();
    EXPECT_EQ(mm.GetMailboxCount(), 3) << mm.LastErrorText().toStdString();
    const MailBundle bundle = mm.FetchAll();
    EXPECT_EQ(bundle.MessageCount(), 3);
    // Delivered while the session is open. POP3 fixes the list of messages at login, so this one
    // has no number in the running session, and the deletion must leave it in place.
    servers().deliver(user, rawMessage(QStringLiteral("arrived while storing")));
    ASSERT_EQ(mm.DeleteFetched(), 1) << mm.LastErrorText().toStdString();
    // Count, every RETR, the deletions and QUIT ran over one login.
    EXPECT_EQ(servers().loginLines(user).size() - loginsBefore, 1);

    MailManager after;
    usePop(after, user);
    const MailBundle rest = after.FetchAll();
    ASSERT_EQ(rest.MessageCount(), 1);
    EXPECT_EQ(rest.GetMessage(0).Subject(), QStringLiteral("arrived while storing"));
    // Ends the session without deleting, so the fetched message stays on the server and the
    // manager forgets that it may delete it.
    after.EndPopSession();
    EXPECT_EQ(countOnServer(user), 1);
    EXPECT_EQ(after.DeleteFetched(), 0); // the session ended: nothing to delete on it
}

// What was stored is recorded by the server's ids; they must name the same messages in a later session.
TEST(MailServerFetch, ServerIdsNameTheSameMessagesInEverySession) {
    const QString user = QStringLiteral("frank");
    servers().clearMailbox(user);
    for (int i = 0; i < 3; ++i)
        servers().deliver(user, rawMessage(QStringLiteral("id %1").arg(i)));
    MailManager first;
    usePop(first, user);
    // The ids come keyed by message number, which POP3 counts from 1. An empty optional means the
    // ids could not be had, which differs from a mailbox with no messages.
    const auto ids = first.GetServerIds();
    ASSERT_TRUE(ids.has_value()) << first.LastErrorText().toStdString();
    ASSERT_EQ(ids->keys(), QList<qint64>({1, 2, 3}));
    // Iterating the container gives its values, the ids. The set drops duplicates, so a size of 3
    // proves that no two messages share an id.
    EXPECT_EQ(QSet<QByteArray>(ids->begin(), ids->end()).size(), 3);
    // The ids come on the session that fetches, before its messages.
    ASSERT_EQ(first.FetchAll().MessageCount(), 3);
    // Ending the first session makes the second manager's answer come from a new login after the
    // first is over.
    first.EndPopSession();
    MailManager second;
    usePop(second, user);
    // Compares number and id together. Two failed calls cannot pass as equal, because ids was
    // checked to hold a value.
    EXPECT_EQ(second.GetServerIds(), ids);
}

TEST(MailServerFetch, EmptyMailboxAndReadProgressFromListSizes) {
    const QString user = QStringLiteral("erin");
    servers().clearMailbox(user);
    MailManager mm;
    usePop(mm, user);
    EXPECT_EQ(mm.VerifyPopLogin(), 1);
    EXPECT_EQ(mm.GetMailboxCount(), 0);
    EXPECT_EQ(mm.FetchAll().MessageCount(), 0);
    // Deleting after a successful fetch of nothing counts as success, unlike the 0 given after a
    // failed fetch or an ended session. It also closes the session, so the fetch below logs in
    // anew and sees the mail delivered in between.
    EXPECT_EQ(mm.DeleteFetched(), 1);

    // Rounded up to whole lines, the bodies hold 60024, 20008 and 20008 bytes. The first is thus
    // about 60 percent of the total, the middle of the range of 55 to 65 checked below; change the
    // sizes and that range together.
    for (int size : {60000, 20000, 20000})
        servers().deliver(user, rawMessage(QStringLiteral("sized"), size));
    QList<qint32> percents;
    mm.OnReadPercentDone([&](qint32 percent, qint32&) { percents.append(percent); });
    EXPECT_EQ(mm.FetchAll().MessageCount(), 3);
    ASSERT_FALSE(percents.isEmpty());
    // Equal neighbours are allowed here, whereas the progress of sending must rise with each call.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.constLast(), 100);
    // After the first (larger) message, the bar stands near its share of all the bytes.
    EXPECT_TRUE(std::any_of(percents.begin(), percents.end(), [](qint32 p) { return p >= 55 && p <= 65; }));
    mm.EndPopSession();
    EXPECT_EQ(countOnServer(user), 3);
}

TEST(MailServerFetch, MalformedMessageIsFetchedAsItIs) {
    const QString user = QStringLiteral("frank");
    servers().clearMailbox(user);
    // Broken in several ways at once: the boundary is never closed, the charset is unknown and the
    // base64 is invalid. The last lines begin with dots because a line with a single dot ends a
    // POP3 reply: the server sends "." as ".." and "..dots" as "...dots", and the client must take
    // one dot off again.
    const QByteArray garbage("Subject: broken\nContent-Type: multipart/mixed; boundary=\"zz\"\n\n--zz\n"
                             "Content-Type: text/plain; charset=bogus\nContent-Transfer-Encoding: base64\n\n"
                             "!!!! \xff\xfe not base64\n.\n..dots\n");
    servers().deliver(user, garbage);
    MailManager mm;
    usePop(mm, user);
    const MailBundle bundle = mm.FetchAll();
    ASSERT_EQ(bundle.MessageCount(), 1);
    const MailMessage& m = bundle.GetMessage(0);
    EXPECT_EQ(m.Subject(), QStringLiteral("broken"));
    (void)m.Body();
    // The message has no Date header. That must give an invalid date and not, say, the time of
    // fetching.
    EXPECT_FALSE(m.Date().isValid());
    // What the server sent, line ends and dot lines included, is what is kept.
    QByteArray crlf = garbage;
    // The message was delivered with bare \n, but POP3 lines end in \r\n, so the expected bytes
    // are converted before the exact comparison.
    crlf.replace("\n", "\r\n");
    EXPECT_EQ(m.toMime(), crlf);
    EXPECT_EQ(mm.DeleteFetched(), 1);
}

// --- Failures while reading ---

TEST(MailServerFetch, WrongPasswordIsRefusedOnceWithAClearText) {
    const QString user = QStringLiteral("dave");
    const QString secret = servers().password(user);
    MailManager mm;
    usePop(mm, user);
    mm.SetPopPassword(QStringLiteral("wrong-") + secret);
    // The server log is shared with the other tests, so older mismatches are counted first. The
    // three calls below, verify, count and fetch, must add exactly three.
    const qsizetype failuresBefore = servers().dovecotLog().count(QStringLiteral("Password mismatch"));
    EXPECT_EQ(mm.VerifyPopLogin(), 0);
    EXPECT_TRUE(mm.LastErrorText().contains(QLatin1String("refused the user name or password")))
        << mm.LastErrorText().toStdString();
    EXPECT_FALSE(mm.LastErrorText().contains(secret));
    // -1 marks a failure, so a caller can tell it from an empty mailbox, which gives 0. FetchAll
    // has no such value to return and throws instead.
    EXPECT_EQ(mm.GetMailboxCount(), -1);
    EXPECT_THROW(mm.FetchAll(), nuvro::Error);
    // Each call tried the password once: no retries behind the caller's back.
    EXPECT_EQ(servers().logCount(QStringLiteral("Password mismatch"), failuresBefore + 3) - failuresBefore,
              3);
}

TEST(MailServerFetch, UntrustedCertificatesAndMissingServersFailClearly) {
    const QString user = QStringLiteral("dave");
    const struct {
        const char* name;
        QString host;
        QStringList connectTo;
        // Varied for both ways into TLS, STLS on the plain port and TLS from the start, because
        // the certificate has to be checked in each of them.
        QString caFile;
        const char* expected;
    } cases[] = {
        {"STLS with a certificate of another CA",
         hostPort(servers().pop3Port()),
         {},
         servers().otherCaFile(),
         "certificate could not be verified"},
        {"POP3S with a certificate of another CA",
         hostPort(995),
         {route(995, servers().pop3sPort())},
         servers().otherCaFile(),
         "certificate could not be verified"},
        {"POP3S without the test CA",
         hostPort(995),
         {route(995, servers().pop3sPort())},
         QString(),
         "certificate could not be verified"},
        {"nothing listens", hostPort(1), {}, servers().caFile(), "no connection could be made"},
        {"not a host", QStringLiteral("pop/../x"), {}, servers().caFile(), "not a host name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MailManager mm;
        usePop(mm, user, c.caFile);
        // Comes after usePop, which has just set the ordinary host; in the other order each case
        // would reach the normal server.
        mm.SetPopHost(c.host);
        mm.SetConnectTo(c.connectTo);
        EXPECT_EQ(mm.VerifyPopLogin(), 0);
        EXPECT_TRUE(mm.LastErrorText().contains(QLatin1String(c.expected)))
            << mm.LastErrorText().toStdString();
        EXPECT_EQ(mm.GetMailboxCount(), -1);
    }
}

TEST(MailServerFetch, ConnectionDroppedMidFetchDeletesNothing) {
    const QString user = QStringLiteral("alice");
    servers().clearMailbox(user);
    for (int i = 0; i < 3; ++i)
        servers().deliver(user, rawMessage(QStringLiteral("big %1").arg(i), 40000));
    // Plain POP3 through a proxy that cuts the connection inside the second message.
    const quint16 proxy = servers().startDropProxy(servers().pop3Port(), 60000);
    MailManager mm;
    // The manager is set up by hand because its host is the proxy. Each message has a body of 656
    // lines, about 40.7 kB with \r\n, so the limit of 60000 bytes falls roughly in the middle of
    // the second; keep it there if the sizes change.
    mm.SetPopHost(hostPort(proxy));
    mm.SetPopUsername(user);
    mm.SetPopPassword(servers().password(user));
    mm.SetCaFile(servers().caFile());
    // The cut message itself may look whole to the transfer; the next command cannot reconnect.
    EXPECT_THROW(mm.FetchAll(), nuvro::Error);
    EXPECT_TRUE(mm.LastErrorText().contains(QLatin1String("connection to the server was lost")))
        << mm.LastErrorText().toStdString();
    // The first message did arrive whole, yet nothing may be deleted: a fetch that threw gave the
    // caller no bundle to store.
    EXPECT_EQ(mm.DeleteFetched(), 0);
    EXPECT_EQ(countOnServer(user), 3);
}

TEST(MailServerFetch, SessionLostBeforeDeletingIsNeverReplacedByANewOne) {
    const QString user = QStringLiteral("erin");
    servers().clearMailbox(user);
    for (int i = 0; i < 3; ++i)
        servers().deliver(user, rawMessage(QStringLiteral("kept %1").arg(i)));
    MailManager mm;
    usePop(mm, user);
    // The fetch itself succeeds here, so the refusal to delete can only come from the lost session
    // and not from an incomplete fetch.
    ASSERT_EQ(mm.FetchAll().MessageCount(), 3);
    servers().kick(user);
    // A new session could number the messages differently; deleting by number there is refused.
    EXPECT_EQ(mm.DeleteFetched(), 0);
    EXPECT_TRUE(mm.LastErrorText().contains(QLatin1String("Nothing was deleted")))
        << mm.LastErrorText().toStdString();
    EXPECT_EQ(countOnServer(user), 3);
}

TEST(MailServerFetch, CancelledByTheProgressHandlerDeletesNothing) {
    const QString user = QStringLiteral("bob");
    servers().clearMailbox(user);
    for (int i = 0; i < 2; ++i)
        servers().deliver(user, rawMessage(QStringLiteral("m %1").arg(i), 30000));
    MailManager mm;
    usePop(mm, user);
    // Two messages of equal size put the end of the first at about 50 percent, so the flag is set
    // by then at the latest and the second is never fetched whole.
    mm.OnReadPercentDone([](qint32 percent, qint32& abort) { abort = percent >= 30 ? 1 : 0; });
    EXPECT_THROW(mm.FetchAll(), nuvro::Error);
    EXPECT_TRUE(mm.LastErrorText().contains(QLatin1String("cancelled")));
    // The cancelled fetch leaves nothing marked as fetched, so a delete that follows it is refused
    // and both messages stay for the next attempt.
    EXPECT_EQ(mm.DeleteFetched(), 0);
    EXPECT_EQ(countOnServer(user), 2);
}

} // namespace
