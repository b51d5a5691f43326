/*
 * Fills an office database that has no users yet with sample rows and reports how many of each it
 * wrote. Control runs through one function: it opens the connection, learns how the two truth
 * columns are typed, starts a transaction, checks for users, inserts, and commits. The inserts all
 * go through one small writer on that connection, so they stand or fall together. Users,
 * customers, cases, kinds and actions get ids chosen here, which lets later rows name earlier ones
 * without reading keys back. Alarm times are offsets from the moment the caller passes in.
 */
#include "platform/dataaccess/DemoData.h"

#include "platform/dataaccess/AdoErrors.h"
#include "platform/dataaccess/Connection.h"
#include "platform/dataaccess/ExecPrepared.h"
#include "platform/dataaccess/TruthColumns.h"
#include "platform/error/Error.h"

#include <QSqlError>
#include <QSqlQuery>
#include <vector>

namespace nuvro::data {

namespace {

// Passed along with the statements and errors here as their source.
const QString kSource = QStringLiteral("NuvroDemoData");

// Hebrew texts as the office writes them.
QString he(const char* utf8) {
    // The literals hold UTF-8 bytes; reading them as Latin-1 would turn each Hebrew letter into
    // two wrong characters.
    return QString::fromUtf8(utf8);
}

// Keeps a QSqlDatabase handle, and copies of such a handle mean the same connection. That is why
// its statements fall inside the transaction that createDemoOffice starts on connection->db().
class Writer {
public:
    explicit Writer(QSqlDatabase db) : m_db(std::move(db)) {}

    void exec(const QString& sql, const QVariantList& values = {}) {
        execPrepared(m_db, sql, values, kSource);
    }

    // The table name goes into the SQL as it stands, so pass a fixed name only. A query that
    // cannot run throws instead of counting as 0, which would otherwise look like an empty office.
    qint64 count(const QString& table) {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) || !q.next()) {
            throw Error(errnum::DatabaseError, kSource, q.lastError().text());
        }
        return q.value(0).toLongLong();
    }

private:
    QSqlDatabase m_db;
};

// Action kinds: id, class (ActKindSugID), name.
struct Kind {
    int id;
    int sugId;
    const char* name;
};
// The ids must stay in step with KindId below: actions store the enumerator as ActKindID, so
// Hearing, the eighth enumerator, has to meet the row with id 8.
const Kind kKinds[] = {
    {1, 4, "משימה"},     {2, 1, "פגישה"},     {3, 2, "שיחת טלפון"},       {4, 3, "הערה"},
    {5, 5, "מכתב יוצא"}, {6, 6, "דואר נכנס"}, {7, 14, "הודעה לכל המשרד"}, {8, 22, "דיון בבית משפט"},
};
enum KindId { Task = 1, Meeting, Call, Note, LetterOut, MailIn, OfficeNotice, Hearing };

// Actions refer to people by these texts and not by Oid, so the same constant serves the user row,
// the sender, the receiver and the invitees. kSystem gets no user row.
const char* const kRonit = "רונית לוי";
const char* const kAvi = "אבי כהן";
const char* const kMichal = "מיכל ברק";
const char* const kSystem = "הודעת מערכת";

// One case action: whose, which kind, when its alarm rings relative to now (seconds), its state.
struct Action {
    int kind;
    int caseId; // 0: no case
    const char* sender;
    // An empty text is stored as empty text and differs from nullptr, which is stored as NULL.
    const char* receiver; // nullptr: NULL
    const char* text;
    // Negative is in the past: -30 * minute rang half an hour before now.
    qint64 alarmIn;
    bool alarmOn;
    bool done;
    // Written twice for an action: joined into ActInvite, and as one tblCaseActInvites row per
    // name.
    std::vector<const char*> invitees;
};

} // namespace

DemoOffice createDemoOffice(const QString& dbPath, const QDateTime& now) {
    Settings settings;
    settings.driver = QStringLiteral("sqlite");
    settings.database = dbPath;
    return createDemoOffice(settings, now);
}

DemoOffice createDemoOffice(const Settings& settings, const QDateTime& now) {
    const std::shared_ptr<Connection> connection = Connection::open(settings); // schema where missing
    Writer w(connection->db());
    DemoOffice office;
    // Decides how the transaction is started, committed and rolled back; the three places must
    // agree on it.
    const bool embedded = settings.driver == QLatin1String("sqlite");
    // Truth values as the office's columns keep them.
    const TruthColumn alarmColumn = truthColumnOf(connection->db(), connection->sql(),
                                                  QStringLiteral("tblCaseAct"), QStringLiteral("ActAlarm"));
    const TruthColumn doneColumn = truthColumnOf(connection->db(), connection->sql(),
                                                 QStringLiteral("tblCaseAct"), QStringLiteral("ActDoneFlag"));
    // A boolean column is given a real bool, a whole-number column 1 or 0, so the bound value has
    // the type the column expects.
    const auto truth = [](bool value, TruthColumn column) {
        return column == TruthColumn::Boolean ? QVariant(value) : QVariant(value ? 1 : 0);
    };

    // The embedded database: one write transaction from the start, so runs that start together fill once.
    if (embedded) {
        // IMMEDIATE takes the write lock before the users are counted. A second run has to wait
        // here and then finds the first one's users; a plain BEGIN would let both count 0.
        w.exec(QStringLiteral("BEGIN IMMEDIATE"));
    } else if (!connection->db().transaction()) {
        throw Error(errnum::DatabaseError, kSource, connection->db().lastError().text());
    }
    // The result is ignored, so that a failing rollback does not replace the error that led to it.
    const auto rollback = [&] {
        if (embedded) {
            QSqlQuery(connection->db()).exec(QStringLiteral("ROLLBACK"));
        } else {
            connection->db().rollback();
        }
    };
    try {
        // Users alone decide whether the office counts as filled. The result goes back with filled
        // false and its counts at 0.
        if (w.count(QStringLiteral("tblBankOwner")) > 0) {
            rollback();
            return office;
        }

        // Position gives the Oid: dana 1, Ronit 2, Avi 3, Michal 4. The mail accounts below rely
        // on these numbers.
        const QString users[] = {QString::fromLatin1(kDemoUser), he(kRonit), he(kAvi), he(kMichal)};
        for (int i = 0; i < 4; ++i) {
            w.exec(QStringLiteral("INSERT INTO tblBankOwner (Oid, OwenrName) VALUES (?, ?)"),
                   {i + 1, users[i]});
        }
        office.users = 4;

        // Accounts on the loopback test servers; ports and passwords are made up.
        struct Account {
            int oid;
            const char* address;
            const char* login;
            const char* password;
            const char* ogPort;
            const char* ogSsl;
        };
        const Account accounts[] = {{1, "dana@office.example", "dana", "demo-dana-7781", "2525", "0"},
                                    {2, "ronit@office.example", "ronit", "demo-ronit-3312", "2525", "0"},
                                    {3, "avi@office.example", "avi", "demo-avi-9045", "2465", "1"}};
        for (const Account& a : accounts) {
            w.exec(QStringLiteral(
                       "INSERT INTO tblBankOwnerEmail (Oid, EmailAddress, EmailOG, EmailPOP3, EmailLogin, "
                       "EmailPws, OGPort, OGSSL) VALUES (?, ?, '127.0.0.1', '127.0.0.1', ?, ?, ?, ?)"),
                   {a.oid, QString::fromLatin1(a.address), QString::fromLatin1(a.login),
                    QString::fromLatin1(a.password), QString::fromLatin1(a.ogPort),
                    QString::fromLatin1(a.ogSsl)});
        }
        // Dana also keeps an old incoming box with no outgoing server.
        w.exec(QStringLiteral(
            "INSERT INTO tblBankOwnerEmail (Oid, EmailAddress, EmailOG, EmailPOP3, EmailLogin, "
            "EmailPws, OGPort, OGSSL) VALUES (1, 'dana.old@office.example', '', '127.0.0.1', "
            "'dana.old', 'demo-old-5520', '', '')"));
        // Three from the table above plus the old box; change it when an account is added.
        office.mailAccounts = 4;

        const std::pair<const char*, const char*> customers[] = {
            {"כהן", "משה"}, {"לוי", "שרה"}, {"מזרחי", "יוסף"}, {"פרץ", "נועה"}, {"ביטון", "דוד"}};
        for (int i = 0; i < 5; ++i) {
            w.exec(QStringLiteral("INSERT INTO tblCustomer (CustomerID, Lname, Pname) VALUES (?, ?, ?)"),
                   {i + 1, he(customers[i].first), he(customers[i].second)});
        }
        office.customers = 5;

        // Two digits, padded with a zero: for 2025 the third case (i = 2) is 1040 + 14, so
        // 1054/25, and in 2005 the ending would be /05. Case i + 1 belongs to customer i + 1.
        const int year = now.date().year() % 100;
        for (int i = 0; i < 5; ++i) {
            w.exec(
                QStringLiteral("INSERT INTO tblCase (CaseID, CaseNum, CustomerID) VALUES (?, ?, ?)"),
                {i + 1, QStringLiteral("%1/%2").arg(1040 + i * 7).arg(year, 2, 10, QLatin1Char('0')), i + 1});
        }
        office.cases = 5;

        for (const Kind& k : kKinds) {
            w.exec(QStringLiteral(
                       "INSERT INTO tblBankActKind (ActKindID, ActKindSugID, ActKindTeur) VALUES (?, ?, ?)"),
                   {k.id, k.sugId, he(k.name)});
        }
        office.actionKinds = static_cast<int>(std::size(kKinds));

        constexpr qint64 minute = 60;
        constexpr qint64 hour = 60 * minute;
        constexpr qint64 day = 24 * hour;
        const char* dana = kDemoUser;
        // The order gives the ActID, starting at 1. describe() states three alarms due and two
        // later as fixed text, so a change to dana's rows must be carried over there.
        const Action actions[] = {
            // Due for dana: a task Ronit gave her, her own meeting, a hearing she is only invited to.
            {Task, 1, kRonit, dana, "להכין כתב תביעה ולשלוח ללקוח לעיון", -2 * hour, true, false, {}},
            {Meeting, 2, dana, kAvi, "פגישת הכנה עם הלקוחה לקראת הדיון", -30 * minute, true, false, {}},
            {Hearing,
             3,
             kAvi,
             kRonit,
             "דיון מקדמי בבית משפט השלום",
             -10 * minute,
             true,
             false,
             {dana, kRonit}},
            // Later for dana: a call of her own tomorrow, a task Avi gave her for the day after.
            {Call, 4, dana, "", "לחזור ללקוח בעניין ההסדר", day, true, false, {}},
            {Task, 5, kAvi, dana, "לבדוק את חוות הדעת של השמאי", 2 * day + 3 * hour, true, false, {}},
            // Not due for dana: done, silenced, a task she gave Ronit. A note reaches its invitees never.
            {Meeting, 1, dana, kRonit, "פגישה עם הלקוח במשרד", -1 * day, true, true, {}},
            {Call, 2, dana, "", "שיחה עם מזכירות בית המשפט", -3 * hour, false, false, {}},
            {Task, 3, dana, kRonit, "לתייק את הסכם הפשרה", -1 * hour, true, false, {}},
            {Note, 4, kAvi, kMichal, "הלקוח ביקש עדכון בכתב", -20 * minute, true, false, {kRonit, kMichal}},
            // Office-wide: a done system message and a notice with no receiver (it reaches nobody).
            {Task, 0, kSystem, "", "גיבוי הנתונים הושלם", -5 * hour, true, true, {}},
            {OfficeNotice, 0, kMichal, nullptr, "ישיבת צוות ביום חמישי", -4 * hour, true, false, {}},
            // Others' work: Michal's letter due now, Ronit's mail due tomorrow.
            {LetterOut, 5, kMichal, kAvi, "לשלוח מכתב התראה לצד שכנגד", -15 * minute, true, false, {}},
            {MailIn, 1, kRonit, kRonit, "לעבור על הדואר שהגיע מבית המשפט", day + 2 * hour, true, false, {}},
        };
        int actId = 0;
        for (const Action& a : actions) {
            ++actId;
            // Added before date and time are split, so an offset may cross midnight: two hours
            // before 01:00 gives 23:00 on the previous date.
            const QDateTime alarm = now.addSecs(a.alarmIn);
            QStringList invitees;
            for (const char* name : a.invitees) {
                invitees << he(name);
            }
            w.exec(QStringLiteral(
                       "INSERT INTO tblCaseAct (ActID, ActKindID, CaseID, Lsender, LReciver, ActTeur, "
                       "ActDoneFlag, ActInvite, ActAlarm, ActAlarmDate, ActAlarmTime) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {actId, a.kind, a.caseId == 0 ? QVariant() : QVariant(a.caseId), he(a.sender),
                    a.receiver == nullptr ? QVariant() : QVariant(he(a.receiver)), he(a.text),
                    truth(a.done, doneColumn),
                    invitees.isEmpty() ? QVariant() : QVariant(invitees.join(QStringLiteral(", "))),
                    truth(a.alarmOn, alarmColumn), alarm.date().toString(QStringLiteral("yyyy-MM-dd")),
                    alarm.time().toString(QStringLiteral("HH:mm:ss"))});
            for (const QString& name : invitees) {
                w.exec(QStringLiteral("INSERT INTO tblCaseActInvites (ActID, Oname) VALUES (?, ?)"),
                       {actId, name});
                ++office.invitees;
            }
        }
        office.actions = actId;
        // A failed COMMIT throws inside the try block and so reaches the rollback below.
        if (embedded) {
            w.exec(QStringLiteral("COMMIT"));
        } else if (!connection->db().commit()) {
            throw Error(errnum::DatabaseError, kSource, connection->db().lastError().text());
        }
    } catch (...) {
        rollback();
        throw;
    }
    // Set only after the commit, so true means the rows are stored.
    office.filled = true;
    return office;
}

QString describe(const DemoOffice& office, const QString& dbPath) {
    if (!office.filled) {
        return QStringLiteral("%1 already holds users; left as it is.").arg(dbPath);
    }
    // Each arg() call fills the lowest marker still left, so the calls must keep the order of the
    // numbers.
    return QStringLiteral(
               "%1: filled with %2 users, %3 customers, %4 cases, %5 action kinds, %6 case actions "
               "(%7: 3 alarms due, 2 later), %8 invitees, %9 mail accounts.")
        .arg(dbPath)
        .arg(office.users)
        .arg(office.customers)
        .arg(office.cases)
        .arg(office.actionKinds)
        .arg(office.actions)
        .arg(QString::fromLatin1(kDemoUser))
        .arg(office.invitees)
        .arg(office.mailAccounts);
}

} // namespace nuvro::data
