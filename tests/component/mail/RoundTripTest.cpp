/*
 * Follows one message all the way: sent by one office user over SMTP, taken in by the test server,
 * downloaded by another user and stored as a database row with an .eml file. Each half runs a mail
 * verb, waits for its window to finish and checks that no box appeared. The sending half must come
 * first, because the download reads the mailbox it fills.
 */
#include "MailOffice.h"
#include "mail/MailVerbs.h"
#include "mail/StoredMessage.h"
#include "mail/frmEmail.h"
#include "mail/frmSendEmail.h"

using namespace nuvro;
using namespace nuvro::mail;

namespace {

using MailRoundTripTest = MailOffice;

TEST_F(MailRoundTripTest, SentMessageArrivesWholeInTheOfficeDatabase) {
    // The apostrophe would end a quoted SQL text early if the name were put into a statement
    // unescaped; the Hebrew letters check that the name survives as Unicode.
    const QString sender = QStringLiteral("דנה o'neil");
    addUser(sender, {smtpAccount(QStringLiteral("alice"))});
    addUser(QStringLiteral("bob office"), {popAccount(QStringLiteral("bob"))});
    QFile attachment(QDir(folder()).filePath(QStringLiteral("הסכם.txt")));
    ASSERT_TRUE(attachment.open(QIODevice::WriteOnly));
    attachment.write("signed terms\n");
    attachment.close();
    const QString subject = QStringLiteral("פגישה בנושא התיק");
    const QString body = QStringLiteral("<p>שלום, מצורף ההסכם.</p>");

    // The blank at the start and the one after the semicolon belong to the test: both recipients
    // must still get their copy.
    SendEmails(QStringLiteral(" bob@example.test; carol@example.test"), sender, subject, body,
               attachment.fileName(), QStringLiteral("1"), QStringLiteral("True"));
    auto* sendWindow = newestWindow<frmSendEmail>();
    ASSERT_NE(sendWindow, nullptr);
    ASSERT_TRUE(runUntilDone(sendWindow));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(sendWindow->pBar()->maximum(), 100);
    EXPECT_EQ(sendWindow->pBar()->value(), 100);
    EXPECT_EQ(servers.mailbox(QStringLiteral("carol")).size(), 1);
    ASSERT_EQ(servers.mailbox(QStringLiteral("bob")).size(), 1);
    const QByteArray smtpLog = servers.smtpLog();
    EXPECT_TRUE(smtpLog.contains("\"tls\": true"));
    EXPECT_TRUE(smtpLog.contains("\"login\": \"alice\""));

    GetEmails(QStringLiteral("bob office"), true);
    auto* getWindow = newestWindow<frmEmail>();
    ASSERT_NE(getWindow, nullptr);
    ASSERT_TRUE(runUntilDone(getWindow));
    EXPECT_TRUE(boxes.empty());

    const auto rows = storedMessages();
    ASSERT_EQ(rows.size(), 1u);
    const QVariantMap& row = rows[0];
    EXPECT_EQ(row["msgFrom"].toString(), "alice@example.test\"");
    EXPECT_EQ(row["msgTo"].toString(), "bob office");
    EXPECT_EQ(row["msgSubject"].toString(), subject);
    EXPECT_TRUE(row["msgBody"].toString().contains(QStringLiteral("שלום, מצורף ההסכם.")));
    EXPECT_EQ(row["msgDate"].toString(), msgDateText(QDateTime::currentDateTime()));
    EXPECT_EQ(row["msgFiles"].toInt(), 1);
    // The file is named after the row's own msgID, so the column and the computed path have to
    // agree.
    const QString path = emlFilePath(sharedDir(), row["msgID"].toInt());
    EXPECT_EQ(row["msgDocPath"].toString(), path);
    const QByteArray eml = readFile(path);
    EXPECT_TRUE(eml.contains("Disposition-Notification-To"));
    EXPECT_TRUE(eml.contains("text/html"));
    EXPECT_TRUE(eml.contains("windows-1255"));
    // The attachment may travel as it is or in base64. Its first 12 bytes fill whole groups of
    // three, so their 16 characters do not depend on the newline that follows.
    EXPECT_TRUE(eml.contains("signed terms") || eml.contains("c2lnbmVkIHRlcm1z"));

    // The download has to take the message off the server; the same mailbox held one before it.
    EXPECT_TRUE(servers.mailbox(QStringLiteral("bob")).isEmpty());
    EXPECT_EQ(getWindow->pBar()->maximum(), 200);
    EXPECT_EQ(getWindow->pBar()->value(), 200);
}

} // namespace
