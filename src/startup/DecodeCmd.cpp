/*
 * Turns a run of three-digit codes back into text, one character per code, and stops with an error
 * at the first bad piece.
 */
#include "startup/DecodeCmd.h"

#include "platform/codepage/Codepage.h"
#include "platform/error/Error.h"

namespace nuvro {

namespace {

[[noreturn]] void badPiece(qint32 number, const QString& piece, qsizetype position) {
    throw Error(number, QStringLiteral("DecodeCmd"),
                QStringLiteral("the encoded command line has a piece that is not a code from 0 to 255: "
                               "\"%1\" at character %2")
                    .arg(piece)
                    .arg(position + 1));
}

} // namespace

QString DecodeCmd(const QString& s) {
    // "065066" gives (6 + 1) / 3 = 2 codes, "AB"; "06566" also gives 2, the last read from "66";
    // in "0650667" the final 7 is never looked at.
    const qsizetype count = (s.size() + 1) / 3;
    QString out;
    out.reserve(count);
    for (qsizetype k = 0; k < count; ++k) {
        const QString piece = s.mid(3 * k, 3);
        int code = 0;
        for (const QChar c : piece) {
            // Compared with ASCII digits, so signs, blanks and the digits of other scripts are
            // refused.
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                badPiece(kCodeNotANumber, piece, 3 * k);
            }
            code = code * 10 + (c.unicode() - '0');
        }
        if (code > 255) {
            badPiece(kCodeOutOfRange, piece, 3 * k);
        }
        out.append(codepage::ansiChar(code).value_or(QChar(QChar::ReplacementCharacter)));
    }
    return out;
}

} // namespace nuvro
