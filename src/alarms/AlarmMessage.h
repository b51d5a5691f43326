#pragma once

#include "platform/dataaccess/TrDAL.h"

#include <QString>

namespace nuvro::alarms {

// The alarm window's title.
inline const QString kAlarmSubject = QStringLiteral(u"Tarvo          תזכורת ");

// The message of one due-alarm row (the reader standing on it): eight lines joined by CR LF,
// laid out by the action's kind; NULL columns read as empty text.
QString composeAlarmMessage(const data::DataReader& row);

} // namespace nuvro::alarms
