#include "alarms/Acknowledgement.h"

#include "alarms/AcknowledgementStatement.h"
#include "common/Globals.h"
#include "platform/clock/Clock.h"
#include "platform/dataaccess/NuvroJumper.h"

namespace nuvro::alarms {

bool writeAcknowledgement(qint32 actId, int minutes, bool taskDone) {
    Globals& g = globals();
    struct Release {
        ~Release() { globals().gJumper.reset(); }
    } release;
    g.gJumper = std::make_unique<data::NuvroJumper>();
    g.gJumper->Init(true);
    if (g.gJumper->SilentDataConnectError()) {
        return false;
    }
    const QString sql = acknowledgementStatement(g.gJumper->bSettings().dialect, actId, minutes, taskDone,
                                                 Clock::current().now());
    g.gJumper->ExecuteNonQuery(sql);
    return true;
}

} // namespace nuvro::alarms
