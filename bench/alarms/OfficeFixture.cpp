/*
 * Generates a synthetic office in an SQLite file, with random but seeded rows. Lookup rows,
 * customers and cases go in first, then the bulk of the actions and invitations, then the rows of
 * the two measured users, whose action ids continue after the bulk. Actions are gathered column by
 * column and written in batches, while invitations are collected in two parallel lists. All rows
 * go in within one transaction on a connection of its own, and a failed statement ends the fill
 * with an exception. The bulk rule that only ids divisible by 100 have the alarm on is relied on
 * later, when invitations are chosen for the measured users.
 */
#include "OfficeFixture.h"

#include "platform/dataaccess/OfficeSchema.h"
#include "platform/error/Error.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>
#include <random>

namespace alarmbench {

namespace {

// Never returns, so callers need no error path after it.
void fail(const QSqlQuery& q) {
    throw nuvro::Error(nuvro::errnum::DatabaseError, QStringLiteral("fillOffice"), q.lastError().text());
}

void exec(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        fail(q);
    }
}

// Column-wise batches keep a million inserts to a few seconds.
struct ActBatch {
    // One list per column, all of equal length: entry n of each list together makes row n.
    QVariantList id, kind, caseId, sender, receiver, teur, done, alarm, date, time;
    void add(qint32 i, int k, int c, const QVariant& s, const QVariant& r, int d, int a, const QString& dt,
             const QString& tm) {
        id << i;
        kind << k;
        caseId << c;
        sender << s;
        receiver << r;
        teur << QStringLiteral("פעולה %1").arg(i);
        done << d;
        alarm << a;
        date << dt;
        time << tm;
    }
    // Binds the lists by position, so their order in the loop must match the column list of the
    // INSERT. Each list is emptied once bound, which leaves the batch ready for the next rows.
    void write(QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "INSERT INTO tblCaseAct (ActID, ActKindID, CaseID, Lsender, LReciver, ActTeur, "
            "ActDoneFlag, ActAlarm, ActAlarmDate, ActAlarmTime) VALUES (?,?,?,?,?,?,?,?,?,?)"));
        for (QVariantList* column :
             {&id, &kind, &caseId, &sender, &receiver, &teur, &done, &alarm, &date, &time}) {
            q.addBindValue(*column);
            column->clear();
        }
        if (!q.execBatch()) {
            fail(q);
        }
    }
};

// Entry n of both lists makes one invitation. The random picks can draw the same pair twice; OR
// IGNORE skips a row that breaks a uniqueness rule where a plain INSERT would fail the batch.
void writeInvites(QSqlDatabase& db, const QVariantList& acts, const QVariantList& names) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO tblCaseActInvites (ActID, Oname) VALUES (?, ?)"));
    q.addBindValue(acts);
    q.addBindValue(names);
    if (!q.execBatch()) {
        fail(q);
    }
}

} // namespace

void fillOffice(const QString& databaseFile, int acts) {
    const QString name = QStringLiteral("bench-fill");
    {
        // Lives in an inner block so that it is destroyed before removeDatabase below, which
        // expects no remaining user of the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databaseFile);
        if (!db.open()) {
            throw nuvro::Error(nuvro::errnum::DatabaseError, QStringLiteral("fillOffice"),
                               db.lastError().text());
        }
        // Set before BEGIN because SQLite does not switch to WAL inside a transaction.
        exec(db, QStringLiteral("PRAGMA journal_mode=WAL"));
        nuvro::data::createOfficeSchema(db);
        exec(db, QStringLiteral("BEGIN"));
        // Kinds run through this list three times, so kind 13 has class 1 again. Kinds 1 to 6 have
        // the class of the same number, which the ten due alarms below depend on.
        const int classes[] = {1, 2, 3, 4, 5, 6, 14, 22, 7, 8, 9, 10};
        for (int k = 1; k <= 36; ++k) {
            exec(db, QStringLiteral("INSERT INTO tblBankActKind VALUES (%1, %2, 'סוג %1')")
                         .arg(k)
                         .arg(classes[(k - 1) % 12]));
        }
        exec(db,
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                            "INSERT INTO tblCustomer SELECT i, 'משפחה ' || i, 'פרטי ' || i FROM n"));
        // Gives each customer five cases: case 9999 belongs to customer 10000 and case 10000 to
        // customer 1.
        exec(db,
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
                            "INSERT INTO tblCase SELECT i, 'תיק-' || i, 1 + i % 10000 FROM n"));

        std::mt19937 rnd(20261216);
        const auto pick = [&rnd](int n) { return static_cast<int>(rnd() % static_cast<unsigned>(n)); };
        const auto user = [](int u) { return QStringLiteral("user%1").arg(u, 3, 10, QLatin1Char('0')); };
        // Shifts kNow by whole days and then by up to half a day either way. As kNow is noon, the
        // result stays on the chosen day (barring a clock change), so days >= 1 is later than now
        // and days <= -1 earlier.
        const auto moment = [&](int days, QString* date, QString* time) {
            const QDateTime at = kNow.addDays(days).addSecs(pick(86400) - 43200);
            *date = at.date().toString(QStringLiteral("yyyy-MM-dd"));
            *time = at.time().toString(QStringLiteral("HH:mm:ss"));
        };
        // Office-wide receivers (empty text) and NULL ones only on actions without an alarm.
        ActBatch batch;
        QString date, time;
        for (qint32 id = 1; id <= acts; ++id) {
            const bool alarm = id % 100 == 0;
            moment(pick(730) - 365, &date, &time);
            const int r = pick(100);
            // An action with the alarm on goes to a named user whatever r is; of the others, r of
            // 0 to 2 leaves out the name.
            const QVariant receiver = alarm || r > 2 ? QVariant(user(pick(200)))
                                      : r == 0       ? QVariant()
                                                     : QVariant(QString());
            batch.add(id, 1 + pick(36), 1 + pick(50000), user(pick(200)), receiver, pick(10) < 3 ? 1 : 0,
                      alarm ? 1 : 0, date, time);
            if (id % 50000 == 0) {
                batch.write(db);
            }
        }
        // Writes the remainder: 20,000 rows for 120,000 actions, none for 1,000,000, where the
        // loop's last write has just emptied the batch.
        batch.write(db);
        QVariantList inviteActs, inviteNames;
        for (int i = 0; i < acts / 10; ++i) {
            inviteActs << 1 + pick(acts);
            inviteNames << user(pick(200));
        }
        writeInvites(db, inviteActs, inviteNames);

        // The measured users: an ordinary user's share of actions and invitations, none of them due
        // (alarms off, done or later than now; invitations to actions without an alarm) ...
        inviteActs.clear();
        inviteNames.clear();
        qint32 id = acts;
        for (const QString& who : {kUserWithTen, kUserWithNone}) {
            for (int i = 0; i < acts / 200; ++i) {
                // One in a hundred with the alarm on: done, or not due before a day or more.
                const bool alarm = pick(100) == 0;
                const bool done = alarm && pick(2) == 0;
                // An alarm that is on and not done lies 1 to 365 days ahead; the rest lie 0 to 364
                // days back.
                moment(alarm && !done ? 1 + pick(365) : -pick(365), &date, &time);
                batch.add(++id, 1 + pick(36), 1 + pick(50000), who, user(pick(200)), done ? 1 : 0,
                          alarm ? 1 : 0, date, time);
            }
            for (int i = 0; i < acts / 2000; ++i) {
                // A multiple of 100 plus 1 to 99 is never itself a multiple of 100. For 1,000,000
                // actions the highest id is 9999 * 100 + 99 = 999,999, still below the measured
                // users' own actions.
                inviteActs << pick(acts / 100) * 100 + 1 + pick(99); // never one with the alarm on
                inviteNames << who;
            }
        }
        // ... and ten due alarms for one of them, four it sent, three tasks it was given and three
        // invitations, spread over the past year.
        for (int i = 0; i < 10; ++i) {
            moment(-1 - pick(365), &date, &time);
            const int kind = i < 4 ? 6 : i < 7 ? 4 : 2; // kind ids: class 6, 4 and 2
            const QString sender = i < 4 ? kUserWithTen : user(pick(200));
            // For the last three both sender and receiver are ordinary users, so only the
            // invitation ties the alarm to the measured user.
            const QString receiver = i >= 4 && i < 7 ? kUserWithTen : user(pick(200));
            batch.add(++id, kind, 1 + pick(50000), sender, receiver, 0, 1, date, time);
            if (i >= 7) {
                inviteActs << id;
                inviteNames << kUserWithTen;
            }
        }
        batch.write(db);
        writeInvites(db, inviteActs, inviteNames);
        exec(db, QStringLiteral("COMMIT"));
        // Runs after the rows are in, since SQLite's planner statistics are taken from the tables
        // as they stand.
        exec(db, QStringLiteral("ANALYZE"));
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace alarmbench
