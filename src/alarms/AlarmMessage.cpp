/*
 * Builds the alarm text from one row: two lines for the action, a blank one, three for the people,
 * two for the case. isTask decides the order of the middle three, so both branches must add the
 * same number of lines to keep the total at eight.
 */
#include "alarms/AlarmMessage.h"

#include <QStringList>

namespace nuvro::alarms {

namespace {

QString text(const data::DataReader& row, const QString& column) {
    const QVariant value = row(column);
    return value.isNull() ? QString() : value.toString();
}

// Kind 4 is a task given to someone; a NULL kind counts as any other kind.
bool isTask(const data::DataReader& row) {
    const QVariant kind = row(QStringLiteral("ActKindSugID"));
    bool ok = false;
    // Compared as a number, so 4 and the text "4.0" are tasks while 4.5 is not. NULL or unreadable
    // text leaves ok false.
    const double value = kind.isNull() ? 0 : kind.toDouble(&ok);
    return ok && value == 4;
}

} // namespace

QString composeAlarmMessage(const data::DataReader& row) {
    const QString forLabel = QStringLiteral(u"עבור: ");
    const QString sender = text(row, QStringLiteral("Lsender"));
    const QString receiver = text(row, QStringLiteral("LReciver"));
    const QString invite = text(row, QStringLiteral("ActInvite"));
    QStringList lines = {text(row, QStringLiteral("ActKindTeur")), text(row, QStringLiteral("ActTeur")),
                         QString()};
    if (isTask(row)) {
        lines << QStringLiteral(u"לביצוע על ידי: ") + receiver << forLabel + sender << invite;
    } else {
        lines << forLabel + sender << invite << QStringLiteral(u"עם: ") + receiver;
    }
    lines << text(row, QStringLiteral("CaseNum")) << text(row, QStringLiteral("Cname"));
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace nuvro::alarms
