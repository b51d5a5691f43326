#include "killer/LowerCase.h"

#include <algorithm>
#include <climits>
#include <cuchar>
#include <cwchar>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace nuvro::killer {
namespace {

// Case mapping must not depend on the caller's locale: the built-in UTF-8 locale knows every letter.
locale_t Utf8Locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

char32_t LowerLetter(char32_t code, locale_t locale) {
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(code), locale));
}

// The C library's UTF-8 conversions follow the thread's locale: this sets the UTF-8 one for the
// lifetime of the object, whatever the environment's locale is, and puts the caller's back.
class ThreadLocale {
public:
    explicit ThreadLocale(locale_t locale) : m_previous(uselocale(locale)) {}
    ~ThreadLocale() { uselocale(m_previous); }
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;

private:
    locale_t m_previous;
};

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return lower;
}

} // namespace

std::string LowerCase(std::string_view text) {
    const locale_t locale = Utf8Locale();
    if (locale == static_cast<locale_t>(nullptr)) {
        return LowerAscii(text); // without the UTF-8 locale only ASCII letters are known
    }
    const ThreadLocale utf8(locale);
    std::string lower;
    lower.reserve(text.size());
    std::mbstate_t in{};
    std::mbstate_t out{};
    char bytes[MB_LEN_MAX];
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t code = 0;
        std::size_t length = std::mbrtoc32(&code, text.data() + pos, text.size() - pos, &in);
        if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
            // A file name need not be valid UTF-8: keep the stray byte as it is.
            in = std::mbstate_t{};
            lower += text[pos++];
            continue;
        }
        length = std::max<std::size_t>(length, 1); // 0 is the one byte of U+0000
        const std::size_t written = std::c32rtomb(bytes, LowerLetter(code, locale), &out);
        if (written == static_cast<std::size_t>(-1)) {
            lower.append(text.substr(pos, length));
        } else {
            lower.append(bytes, written);
        }
        pos += length;
    }
    return lower;
}

} // namespace nuvro::killer
