/*
 * Formats message dates, text values and file paths for storage; 5 March 2024 becomes 05/03/24,
 * and an invalid date gives empty text.
 */
#include "mail/StoredMessage.h"

#include <QDir>

namespace nuvro::mail {

QString msgDateText(const QDateTime& date) {
    return date.toString(QStringLiteral("dd/MM/yy"));
}

QString msgTimeText(const QDateTime& date) {
    return date.toString(QStringLiteral("HH:mm"));
}

QVariant storedValue(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) {
        return value;
    }
    return value.toString().replace(QChar(u'\0'), QChar::ReplacementCharacter);
}

QString emlFolder(const QString& dirShared) {
    // Nothing is put between the two parts, so dirShared has to end with its own separator.
    return dirShared + QStringLiteral("tmpEmails");
}

QString emlFilePath(const QString& dirShared, qint32 msgID) {
    return emlFolder(dirShared) + QDir::separator() + QString::number(msgID) + QStringLiteral(".eml");
}

} // namespace nuvro::mail
