#include "platform/codepage/Codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace nuvro::codepage {

// Qt's named codecs come from ICU, which maps every Windows-1255 byte to one character, as Windows
// does (glibc's iconv folds a letter and its point into one precomposed character instead).

QByteArray toAnsi(const QString& text) {
    QStringEncoder encoder(kAnsiName, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    // A single-byte code page gives one byte per code point; ICU writes its substitute byte (SUB)
    // for one it lacks, which here becomes '?' unless the text had a SUB there itself.
    qsizetype at = 0;
    for (qsizetype i = 0; i < text.size() && at < bytes.size(); ++i, ++at) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            bytes[at] = '?';
        } else if (bytes[at] == '\x1A' && text[i] != QChar(0x1A)) {
            bytes[at] = '?';
        }
    }
    return bytes;
}

QString fromAnsi(const QByteArray& bytes) {
    QStringDecoder decoder(kAnsiName, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

std::optional<QChar> ansiChar(int code) {
    if (code < 0 || code > 255) {
        return std::nullopt;
    }
    const QString text = fromAnsi(QByteArray(1, static_cast<char>(code)));
    if (text.size() != 1 || text[0] == QChar::ReplacementCharacter) {
        return std::nullopt;
    }
    return text[0];
}

} // namespace nuvro::codepage
