#include "platform/codepage/Codepage.h"

#include <QList>

#include <array>
#include <cerrno>
#include <iconv.h>
#include <mutex>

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
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    iconv_close(cd);
    return out;
}

} // namespace

QByteArray toAnsi(const QString& text) {
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return convert("WINDOWS-1255", "UTF-16LE", utf16, QByteArrayLiteral("?"), 2);
}

QString fromAnsi(const QByteArray& bytes) {
    const QByteArray utf16 = convert("UTF-16LE", "WINDOWS-1255", bytes, QByteArray("\xFD\xFF", 2), 1);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16.constData()), utf16.size() / 2);
}

std::optional<QChar> ansiChar(int code) {
    static std::array<std::optional<QChar>, 256> table;
    static std::once_flag once;
    std::call_once(once, [] {
        for (int c = 0; c < 256; ++c) {
            const QString s = fromAnsi(QByteArray(1, static_cast<char>(c)));
            if (s.size() == 1 && s[0] != QChar(0xFFFD)) {
                table[static_cast<size_t>(c)] = s[0];
            }
        }
    });
    if (code < 0 || code > 255) {
        return std::nullopt;
    }
    return table[static_cast<size_t>(code)];
}

} // namespace nuvro::codepage
