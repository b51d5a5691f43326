/*
 * Opens a new connection in the global gJumper, asks how the two truth columns are kept, then
 * builds and runs one UPDATE from that answer. The column kinds must be known before the statement
 * is built, because they decide how its truth values are written.
 */
#include "alarms/Acknowledgement.h"

#include "alarms/AcknowledgementStatement.h"
#include "common/Globals.h"
#include "platform/clock/Clock.h"
#include "platform/dataaccess/NuvroJumper.h"
#include "platform/dataaccess/TruthColumns.h"

namespace nuvro::alarms {

bool writeAcknowledgement(qint32 actId, int minutes, bool taskDone) {
    Globals& g = globals();
    // Its destructor empties gJumper on every way out, a thrown error included. Being declared
    // first, it runs after the local database handle is gone.
    struct Release {
        ~Release() { globals().gJumper.reset(); }
    } release;
    g.gJumper = std::make_unique<data::NuvroJumper>();
    g.gJumper->Init(true);
    if (g.gJumper->SilentDataConnectError()) {
        return false;
    }
    const data::SqlDialect& dialect = data::SqlDialect::of(g.gJumper->bSettings().dialect);
    const QSqlDatabase db = g.gJumper->database();
    const AnswerColumns columns{
        data::truthColumnOf(db, dialect, QStringLiteral("tblCaseAct"), QStringLiteral("ActAlarm")),
        data::truthColumnOf(db, dialect, QStringLiteral("tblCaseAct"), QStringLiteral("ActDoneFlag"))};
    g.gJumper->ExecuteNonQuery(
        acknowledgementQuery(dialect, columns, actId, minutes, taskDone, Clock::current().now()));
    return true;
}

} // namespace nuvro::alarms
