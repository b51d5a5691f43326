#include "popups/PrintWrapped.h"

#include "platform/error/Error.h"

namespace nuvro::popups {

namespace {

// Tried in this order: the first one that occurs at all decides, wherever the others are.
constexpr char16_t kBreakCharacters[] = {u' ', u'.', u',', u'!', u'-', u':', u';', u'\'', u'"'};

// The break position is kept in a 16-bit counter; positions from here on do not fit.
constexpr qsizetype kFirstOverflowingPosition = 32767;

QString withoutTrailingSpaces(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ') {
        --end;
    }
    return text.left(end);
}

// 1-based position of the deciding break character, 0 when none occurs.
qsizetype breakPosition(const QString& rest) {
    for (const char16_t c : kBreakCharacters) {
        const qsizetype at = rest.indexOf(QChar(c));
        if (at >= 0) {
            return at + 1;
        }
    }
    return 0;
}

} // namespace

void PrintWrapped(TextBox& Box, const QString& sText) {
    QString sRest = QStringLiteral(" ") + withoutTrailingSpaces(sText);
    const auto overflows = [&Box](const QString& piece) {
        return Box.currentX() + Box.textWidth(piece) > Box.scaleWidth();
    };
    while (!sRest.isEmpty()) {
        QString sWord;
        const qsizetype p = breakPosition(sRest);
        if (p >= kFirstOverflowingPosition) {
            throw Error(errnum::Overflow, QStringLiteral("PrintWrapped"), QStringLiteral("Overflow"));
        }
        if (p > 0) {
            sWord = sRest.left(p);
            sRest.remove(0, p);
            if (overflows(sWord)) {
                sWord.prepend(QStringLiteral("\r\n "));
            }
            Box.print(sWord, false);
        } else {
            while (Box.currentX() + Box.textWidth(sWord) < Box.scaleWidth() && !sRest.isEmpty()) {
                sWord.append(sRest.front());
                sRest.remove(0, 1);
            }
            // When the line is already past the edge nothing was taken, so there is nothing to
            // give back: the tail simply starts on the next line.
            if (overflows(sWord) && !sWord.isEmpty()) {
                sRest.prepend(sWord.back());
                sWord.chop(1);
            }
            Box.print(sWord, true);
        }
        if (Box.currentY() > Box.outerHeight()) {
            break;
        }
    }
}

} // namespace nuvro::popups
