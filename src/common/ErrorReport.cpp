/*
 * Formats an error as text, shows it and wipes the record afterwards.
 */
#include "common/ErrorReport.h"

#include "common/MessageBox.h"

namespace nuvro {

QString errorReportText(const ErrorInfo& err, const QString& place) {
    const QString crlf = QStringLiteral("\r\n");
    QString body = QString::number(err.number) + crlf + crlf + err.source + crlf + crlf + err.description;
    // Without a place the line number is left out too, so the text starts with the error number.
    if (place.isEmpty()) {
        return body;
    }
    return QStringLiteral("Line: ") + QString::number(err.line) + crlf + body + crlf + crlf + place;
}

void ShowErrorReport(ErrorInfo& err, const QString& place) {
    showMessageBox(errorReportText(err, place), MessageIcon::Error);
    err.clear();
}

} // namespace nuvro
