#include "platform/codepage/Codepage.h"

#include <QList>
#include <array>
#include <cerrno>
#include <iconv.h>

namespace nuvro::codepage {

namespace {

// Converts with iconv; a unit that cannot be converted is replaced by `replacement`
// (given in the target encoding) and the conversion goes on after it.
QByteArray convert(const char* to, const char* from, const QByteArray& in, const QByteArray& replacement,
                   int inUnit) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return {};
    }
    QByteArray out;
    std::array<char, 4096> buffer{};
    char* inPtr = const_cast<char*>(in.constData());
    size_t inLeft = static_cast<size_t>(in.size());
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer.data(), static_cast<qsizetype>(buffer.size() - outLeft));
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            // EILSEQ or EINVAL: skip one unit of input (a UTF-16 surrogate pair counts as one).
            size_t skip = static_cast<size_t>(inUnit);
            if (inUnit == 2 && inLeft >= 4) {
                const auto hi = static_cast<unsigned char>(inPtr[1]);
                if (hi >= 0xD8 && hi <= 0xDB) {
                    skip = 4;
                }
            }
            skip = std::min(skip, inLeft);
            inPtr += skip;
            inLeft -= skip;
            out.append(replacement);
        }
    }
    // Flush: the Windows-1255 decoder holds a letter back until it knows no point follows.
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer.data(), static_cast<qsizetype>(buffer.size() - outLeft));
    iconv_close(cd);
    return out;
}

} // namespace

QByteArray toAnsi(const QString& text) {
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return convert("WINDOWS-1255", "UTF-16LE", utf16, QByteArrayLiteral("?"), 2);
}

namespace {

// Each Windows-1255 byte is one character, as Windows decodes it. iconv alone would fold a
// letter and its point into one precomposed character (ש + shin dot into U+FB2A), which
// changes the length and the positions of a text.
const std::array<std::optional<QChar>, 256>& byteTable() {
    static const std::array<std::optional<QChar>, 256> table = [] {
        std::array<std::optional<QChar>, 256> t;
        for (int c = 0; c < 256; ++c) {
            const QByteArray utf16 =
                convert("UTF-16LE", "WINDOWS-1255", QByteArray(1, static_cast<char>(c)), QByteArray(), 1);
            if (utf16.size() == 2) {
                t[static_cast<size_t>(c)] = QChar(static_cast<char16_t>(
                    static_cast<unsigned char>(utf16[0]) | (static_cast<unsigned char>(utf16[1]) << 8)));
            }
        }
        return t;
    }();
    return table;
}

} // namespace

QString fromAnsi(const QByteArray& bytes) {
    const auto& table = byteTable();
    QString text;
    text.reserve(bytes.size());
    for (const char b : bytes) {
        text += table[static_cast<unsigned char>(b)].value_or(QChar(0xFFFD));
    }
    return text;
}

std::optional<QChar> ansiChar(int code) {
    if (code < 0 || code > 255) {
        return std::nullopt;
    }
    return byteTable()[static_cast<size_t>(code)];
}

} // namespace nuvro::codepage
