#pragma once

#include <QDateTime>
#include <QString>

namespace nuvro::mail {

// msgDate and msgTime of a stored message: "dd/mm/yy" and "hh:nn" of the message's own date.
QString msgDateText(const QDateTime& date);
QString msgTimeText(const QDateTime& date);

// The folder of the stored .eml files in the office's shared folder (which ends with a separator).
QString emlFolder(const QString& dirShared);
// The .eml file of the stored row msgID.
QString emlFilePath(const QString& dirShared, qint32 msgID);

} // namespace nuvro::mail
