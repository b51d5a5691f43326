#include "alarms/DueAlarms.h"

#include "alarms/AlarmColumns.h"
#include "alarms/AlarmMessage.h"
#include "alarms/AlarmName.h"
#include "alarms/DueAlarmStatement.h"
#include "common/ActivityLog.h"
#include "common/Globals.h"
#include "common/TextToBool.h"
#include "platform/clock/Clock.h"
#include "platform/dataaccess/NuvroJumper.h"
#include "platform/dataaccess/TrDAL.h"
#include "platform/error/Error.h"

#include <limits>
#include <optional>
#include <utility>

namespace nuvro::alarms {

namespace {

// Releases gJumper when the routine ends, however it ends.
struct JumperRelease {
    ~JumperRelease() { globals().gJumper.reset(); }
};

// Disposes a component object on the way out unless it was disposed already.
template <typename T> struct DisposeGuard {
    T* object = nullptr;
    void dispose() {
        T* o = std::exchange(object, nullptr);
        if (o) {
            o->Dispose();
        }
    }
    ~DisposeGuard() {
        try {
            dispose();
        } catch (const Error&) {
            // Already failing: the first error is the one that counts.
        }
    }
};

qint32 actIdOf(const data::DataReader& row) {
    const QVariant value = row(QStringLiteral("ActID"));
    bool ok = false;
    const qlonglong id = value.toLongLong(&ok);
    if (!ok || id < std::numeric_limits<qint32>::min() || id > std::numeric_limits<qint32>::max()) {
        throw Error(errnum::Overflow, QStringLiteral("ShowDueAlarms"),
                    QStringLiteral("ActID %1 is not a 32-bit number").arg(value.toString()));
    }
    return static_cast<qint32>(id);
}

// Nothing is shown for a failed query, but its reason goes to the activity log, one line; a log
// that cannot be written changes nothing else.
void logFailure(QString reason) {
    reason.replace(QLatin1String("\r\n"), QLatin1String(" "));
    reason.replace(QLatin1Char('\n'), QLatin1Char(' '));
    reason.replace(QLatin1Char('\r'), QLatin1Char(' '));
    try {
        WriteLog(QStringLiteral("ShowAlarm: ") + reason.trimmed());
    } catch (...) {
    }
}

void showDueRows(AlarmWindows& windows) {
    Globals& g = globals();

    data::TrDAL dal;
    DisposeGuard<data::TrDAL> dalGuard{&dal};
    dal.ConnectionOpen(std::nullopt, std::nullopt, 1);
    const data::Dialect dialect = dal.dialect();
    std::unique_ptr<data::DataReader> reader =
        readDueAlarms(dal, dialect, g.gUserName, Clock::current().now());
    if (!reader) {
        throw Error(errnum::ObjectRequired, QStringLiteral("ShowDueAlarms"), QStringLiteral("no reader"));
    }
    DisposeGuard<data::DataReader> readerGuard{reader.get()};
    for (int rows = 0; rows < kMaxAlarmWindows && reader->Read(); ++rows) {
        const QString message = composeAlarmMessage(*reader);
        const qint32 actId = actIdOf(*reader);
        if (windows.showing(actId)) {
            continue;
        }
        windows.open(actId, message, kAlarmSubject, composeAlarmName(*reader),
                     TextToBool(reader->operator()(QStringLiteral("ActDoneFlag"))));
    }
    readerGuard.dispose();
    reader.reset();
    dalGuard.dispose();
}

} // namespace

std::unique_ptr<data::DataReader> readDueAlarms(data::TrDAL& dal, data::Dialect dialect,
                                                const QString& userName, const QDateTime& now) {
    const data::SqlDialect& sql = data::SqlDialect::of(dialect);
    const AlarmColumns columns = alarmColumnsOf(dal, sql);
    const data::Statement hinted = dueAlarmQuery(sql, userName, now, IndexHint::OpenAlarmIndex, columns);
    const data::Statement plain = dueAlarmQuery(sql, userName, now, IndexHint::None, columns);
    if (hinted.sql != plain.sql) {
        try {
            return dal.ExecuteReader(hinted.sql, QVariant(hinted.values), true);
        } catch (const Error&) {
            // No such index here (the office's own tables, or an upgrade that could not be
            // written): the same rows without it.
        }
    }
    return dal.ExecuteReader(
        plain.sql, plain.values.isEmpty() ? std::nullopt : std::optional(QVariant(plain.values)), true);
}

void showDueAlarms(AlarmWindows& windows) {
    Globals& g = globals();
    JumperRelease releaseJumper;
    g.gJumper = std::make_unique<data::NuvroJumper>();
    g.gJumper->Init(true);
    if (g.gJumper->SilentDataConnectError()) {
        logFailure(g.gJumper->ConnectErrorText());
        g.gJumper.reset();
        g.gFunc.reset();
        return;
    }
    try {
        showDueRows(windows);
    } catch (const Error& e) {
        logFailure(e.description());
        throw;
    }
}

} // namespace nuvro::alarms
