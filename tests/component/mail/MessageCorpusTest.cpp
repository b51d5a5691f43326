// Real-world messages that no one here wrote, downloaded through GetEmails and stored: every stored
// field is compared with what Python's email package (policy default) reads in the same bytes.
#include "MailOffice.h"
#include "mail/MailVerbs.h"
#include "mail/StoredMessage.h"
#include "mail/frmEmail.h"
#include "platform/mail/MailMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMultiHash>
#include <QProcess>
#include <set>

using namespace nuvro;
using namespace nuvro::mail;

namespace {

// Where we knowingly read a message otherwise than Python does: the messages (names separated by
// spaces), the field, and why.
struct Accepted {
    // Split at each single space and compared as whole names, so "msg_1.txt" would not match an
    // entry for "msg_14.txt". A new name needs exactly one space before it.
    const char* messages;
    // Has to be spelled as one of the texts passed to compare() below: subject, sender, date,
    // attachments or body.
    const char* field;
    // For the reader; no code looks at it.
    const char* reason;
};

// Each entry works both ways: accepted() lets the listed difference pass, and the last loop of the
// test fails when a listed message in the corpus no longer differs. An entry therefore cannot
// outlive its reason.
const Accepted kAccepted[] = {
    {"msg_01.txt msg_03.txt msg_04.txt msg_06.txt msg_14.txt msg_20.txt msg_27.txt msg_29.txt msg_44.txt",
     "sender",
     "the old form \"address (Full Name)\": GMime takes the comment as the display name, as mail clients "
     "show it; Python's address parser drops comments"},
    {"unknown-text-subtype.eml msg_37.txt", "body",
     "an unknown text subtype is plain text (RFC 2046); Python's get_body takes only text/plain and "
     "text/html"},
    {"unknown-charset-1255.eml", "body",
     "bytes in an unknown charset that are not UTF-8 are read as windows-1255, our offices' charset; Python "
     "gives UTF-8 with replacement characters"},
    {"msg_15.txt", "attachments",
     "a nested multipart reuses its parent's boundary: GMime reads the image after the inner closing line as "
     "the outer part's attachment, Python reads it as epilogue"},
    {"msg_35.txt msg_47.txt", "body",
     "no blank line after the headers: GMime drops the line that is no header, Python makes it the body"},
    {"msg_47.txt", "date",
     "the zone written against the time without a space (\"00:01+0000\"): GMime reads the day but not the "
     "time, Python reads both"},
};

bool accepted(const QString& message, const char* field) {
    return std::any_of(std::begin(kAccepted), std::end(kAccepted), [&](const Accepted& a) {
        return QLatin1String(field) == QLatin1String(a.field) &&
               QString::fromLatin1(a.messages).split(u' ').contains(message);
    });
}

// The email test data of Debian's Python test suite (libpython3.X-testsuite), asked of the same
// Python that reads the messages, so that it follows whichever Python version is installed.
QString pythonCorpus() {
    // Taken as it stands when set, and Python is then not asked.
    const QString dir = qEnvironmentVariable("NUVRO_EMAIL_CORPUS");
    if (!dir.isEmpty())
        return dir;
    QProcess python;
    python.start(
        MailTestServers::python(),
        {QStringLiteral("-c"), QStringLiteral("import sysconfig; print(sysconfig.get_path('stdlib'))")});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return QString();
    // print() ends its line with a newline; without trimmed() that would land in the middle of the
    // path.
    return QString::fromLocal8Bit(python.readAllStandardOutput()).trimmed() +
           QStringLiteral("/test/test_email/data");
}

// The server sends CRLF line ends and may end the last line; the rest is the message's own.
QByteArray withoutLineEnds(QByteArray bytes) {
    // Both sides of a comparison must pass through here. "a\r\nb\r\n" from the server and "a\nb"
    // from the disk both become "ab".
    return bytes.replace('\r', QByteArray()).replace('\n', QByteArray());
}

QString shown(const QString& text) {
    // Cut before the escapes go in, so a text full of line breaks can come out longer than 300
    // characters.
    QString out = text.left(300);
    out.replace(u'\r', QLatin1String("\\r")).replace(u'\n', QLatin1String("\\n"));
    out.replace(QChar(0), QLatin1String("\\0"));
    return u'"' + out + (text.size() > 300 ? QLatin1String("...\"") : QLatin1String("\""));
}

class MessageCorpusTest : public MailOffice {};

// Delivers the corpus to one mailbox, downloads it, works out which message each row came from,
// has Python read the same stored files, then compares field by field. The rows, names, input and
// views run in parallel: index i means the same message in all four.
TEST_F(MessageCorpusTest, StoredFieldsReadAsPythonsEmailPackageReadsThem) {
    QMap<QString, QByteArray> corpus; // message name -> bytes
    const QString ours = MailTestServers::sourceDir() + QStringLiteral("/tests/component/mail/messages");
    // Our own folder comes second, so a file there replaces one of the same name from Python's
    // corpus.
    for (const QString& dir : {pythonCorpus(), ours}) {
        const QStringList names = QDir(dir).entryList({QStringLiteral("msg_*.txt"), QStringLiteral("*.eml")});
        // Without this a wrong folder would leave the test passing on fewer messages.
        ASSERT_FALSE(names.isEmpty()) << "no messages in " << dir.toStdString();
        for (const QString& name : names)
            corpus.insert(name, readFile(QDir(dir).filePath(name)));
    }
    // The rows do not say which corpus file they came from, so the content has to tell. Several
    // names can share one content once the line ends are gone, hence the multi-hash.
    QMultiHash<QByteArray, QString> byContent;
    for (auto it = corpus.cbegin(); it != corpus.cend(); ++it) {
        servers.deliver(QStringLiteral("bob"), it.value());
        byContent.insert(withoutLineEnds(it.value()), it.key());
    }
    addUser(QStringLiteral("corpus"), {popAccount(QStringLiteral("bob"))});

    GetEmails(QStringLiteral("corpus"), true);
    frmEmail* w = newestWindow<frmEmail>();
    ASSERT_NE(w, nullptr);
    // Three minutes for the whole corpus, as all the messages come down in one run.
    ASSERT_TRUE(runUntilDone(w, 180000));
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();

    const auto rows = storedMessages();
    // Stops here on a lost or doubled message, since the steps below pair rows and names one to
    // one.
    ASSERT_EQ(rows.size(), static_cast<size_t>(corpus.size()));
    QStringList names;
    QJsonArray input;
    for (const QVariantMap& row : rows) {
        const QString path = row["msgDocPath"].toString();
        const QStringList candidates = byContent.values(withoutLineEnds(readFile(path)));
        QString name = QStringLiteral("?");
        // Takes a name no earlier row has. If A and B have the same content, the first row passes
        // over A and ends with B; for the second row B is used up, so it gets A. A further copy
        // would keep "?" and fail below.
        for (const QString& candidate : candidates)
            name = names.contains(candidate) ? name : candidate;
        names << name;
        QString from = row["msgFrom"].toString();
        EXPECT_TRUE(from.endsWith(u'"')) << name.toStdString();
        // The stored sender ends in a double quote that has no partner; it has to go before Python
        // parses the text as addresses.
        from.chop(1);
        input.append(QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("msgFrom"), from}});
    }
    ASSERT_FALSE(names.contains(QStringLiteral("?"))) << "a stored .eml file is no corpus message";

    QProcess python;
    python.start(MailTestServers::python(), {MailTestServers::sourceDir() +
                                             QStringLiteral("/tests/component/mail/python_email_view.py")});
    ASSERT_TRUE(python.waitForStarted());
    python.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
    // Ends the script's input, so that a read up to the end of the input returns instead of
    // waiting.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(120000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray views = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    // The views carry no names; only their order ties them to the rows, so the counts must agree.
    ASSERT_EQ(views.size(), input.size());

    // Holds the accepted differences as well as the failures, because the check of kAccepted at
    // the end needs them.
    std::set<std::pair<QString, QString>> differences;
    auto compare = [&](const QString& name, const char* field, const QString& stored, const QString& read) {
        if (stored == read)
            return;
        differences.insert({name, QString::fromLatin1(field)});
        if (!accepted(name, field)) {
            // Does not stop the test, so one run lists all the differences.
            ADD_FAILURE() << name.toStdString() << " " << field << ":\n  stored "
                          << shown(stored).toStdString() << "\n  Python " << shown(read).toStdString();
        }
    };
    for (qsizetype i = 0; i < views.size(); ++i) {
        const QVariantMap& row = rows[static_cast<size_t>(i)];
        const QJsonObject view = views[i].toObject();
        const QString& name = names[i];
        // Turns both lists into compact JSON text, so that compare() can treat them as plain
        // strings and show them on failure.
        const auto json = [](const QJsonValue& v) {
            return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        };
        // Python's reading as a column stores text (a NUL as U+FFFD).
        const auto asStored = [](const QJsonValue& v) { return storedValue(v.toString()).toString(); };
        compare(name, "subject", row["msgSubject"].toString(), asStored(view["subject"]));
        // The sender as stored parses back to the names and addresses Python reads in the message.
        compare(name, "sender", json(view["storedFrom"]), json(view["from"]));
        // Date and time are compared as one text, so a difference in the time alone counts under
        // "date", as for msg_47.txt.
        compare(name, "date", row["msgDate"].toString() + u' ' + row["msgTime"].toString(),
                view["date"].toString() + u' ' + view["time"].toString());
        // The row keeps only whether there are attachments; the count is the stored file's.
        const int count =
            mailcore::MailMessage::fromMime(readFile(row["msgDocPath"].toString())).NumAttachments();
        compare(name, "attachments", QString::number(count), QString::number(view["attachments"].toInt()));
        // The column must be null exactly when the stored file has no attachments.
        EXPECT_EQ(row["msgFiles"].isNull(), count == 0) << name.toStdString();
        compare(name, "body", row["msgBody"].toString(), asStored(view["body"]));
    }
    // A message that an older Python's corpus lacks (msg_47.txt came with Python 3.13) cannot differ.
    for (const Accepted& a : kAccepted) {
        for (const QString& message : QString::fromLatin1(a.messages).split(u' ')) {
            if (!corpus.contains(message))
                continue;
            EXPECT_TRUE(differences.count({message, QString::fromLatin1(a.field)}))
                << message.toStdString() << " " << a.field
                << " reads as Python reads it now: drop it from the list";
        }
    }
}

} // namespace
