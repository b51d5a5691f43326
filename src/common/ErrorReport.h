#pragma once

#include "platform/error/Error.h"

#include <QString>

namespace nuvro {

// The current error as the report needs it: what failed, and the numbered statement it failed in.
struct ErrorInfo {
    qint32 number = 0;
    QString source;
    QString description;
    int line = 0; // 0 when the failing routine has no numbers

    static ErrorInfo from(const Error& e, int line = 0) {
        return {e.number(), e.source(), e.description(), line};
    }
    void clear() { *this = ErrorInfo{}; }
};

// The text of the report for this error and place.
QString errorReportText(const ErrorInfo& err, const QString& place);

// Shows the report in a modal error box, then clears the error.
void ShowErrorReport(ErrorInfo& err, const QString& place);

} // namespace nuvro
