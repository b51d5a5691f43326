/*
 * Connects with a jumper local to the call, then passes it the action's id to open.
 */
#include "alarms/OpenCaseAction.h"

#include "platform/dataaccess/NuvroJumper.h"

namespace nuvro::alarms {

void openCaseAction(qint32 actId) {
    data::NuvroJumper jumper;
    jumper.Init(true);
    if (jumper.SilentDataConnectError()) {
        return;
    }
    jumper.OpenEvent(actId);
}

} // namespace nuvro::alarms
