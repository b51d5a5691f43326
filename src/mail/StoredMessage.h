#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace nuvro::mail {

// msgDate and msgTime of a stored message: "dd/mm/yy" and "hh:nn" of the message's own date.
QString msgDateText(const QDateTime& date);
QString msgTimeText(const QDateTime& date);

// A value as a download writes it into its column: in text, every NUL becomes U+FFFD. SQL's text
// functions and LIKE, and every reader of C strings, end a text at its first NUL, so what follows
// would be out of a search's reach and out of a viewer's sight. Other values are left as they are.
QVariant storedValue(const QVariant& value);

// The folder of the stored .eml files in the office's shared folder (which ends with a separator).
QString emlFolder(const QString& dirShared);
// The .eml file of the stored row msgID.
QString emlFilePath(const QString& dirShared, qint32 msgID);

} // namespace nuvro::mail
