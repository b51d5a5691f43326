#pragma once

#include "platform/dataaccess/TrDAL.h"

#include <QString>

namespace nuvro::alarms {

// The name of one alarm's window, which tells it apart from the others in window lists, switchers
// and screen readers: the action's kind, the first words of its text and its case, e.g.
// "תזכורת: דיון בבית משפט · 1054/26". Parts that are empty are left out with their separator.
QString composeAlarmName(const data::DataReader& row);

} // namespace nuvro::alarms
