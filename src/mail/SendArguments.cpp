#include "mail/SendArguments.h"

namespace nuvro::mail {

QStringList recipientAddresses(const QString& sTo) {
    // The added ";" makes the last piece empty every time, so removeLast() never drops an address.
    QStringList pieces = (sTo + QLatin1Char(';')).split(QLatin1Char(';'));
    pieces.removeLast();
    for (QString& piece : pieces) {
        piece = piece.trimmed();
    }
    return pieces;
}

QStringList attachmentPaths(const QString& sFile) {
    if (sFile.isEmpty()) {
        return {};
    }
    return sFile.split(QLatin1Char(';'));
}

} // namespace nuvro::mail
