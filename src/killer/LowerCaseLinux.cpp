#include "killer/LowerCase.h"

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

// Decodes one UTF-8 sequence at text[pos]; returns its length, or 0 when it is not valid.
std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& code) {
    struct Form {
        unsigned char mask, lead;
        std::size_t length;
        char32_t minimum;
    };
    static constexpr Form forms[] = {
        {0x80, 0x00, 1, 0}, {0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
    const auto first = static_cast<unsigned char>(text[pos]);
    for (const auto& form : forms) {
        if ((first & form.mask) != form.lead) {
            continue;
        }
        if (pos + form.length > text.size()) {
            return 0;
        }
        code = first & static_cast<unsigned char>(~form.mask);
        for (std::size_t i = 1; i < form.length; ++i) {
            const auto next = static_cast<unsigned char>(text[pos + i]);
            if ((next & 0xC0) != 0x80) {
                return 0;
            }
            code = (code << 6) | (next & 0x3F);
        }
        const bool overlong = code < form.minimum;
        const bool outOfRange = code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF);
        return overlong || outOfRange ? 0 : form.length;
    }
    return 0;
}

void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

char32_t LowerLetter(char32_t code) {
    if (code < 0x80) {
        return (code >= 'A' && code <= 'Z') ? code + ('a' - 'A') : code;
    }
    const locale_t locale = Utf8Locale();
    if (locale == static_cast<locale_t>(nullptr)) {
        return code;
    }
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(code), locale));
}

} // namespace

std::string LowerCase(std::string_view text) {
    std::string lower;
    lower.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t code = 0;
        const std::size_t length = DecodeUtf8(text, pos, code);
        if (length == 0) {
            // A file name need not be valid UTF-8: keep the stray byte as it is.
            lower += text[pos++];
            continue;
        }
        AppendUtf8(lower, LowerLetter(code));
        pos += length;
    }
    return lower;
}

} // namespace nuvro::killer
