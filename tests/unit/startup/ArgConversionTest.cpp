/*
 * Runs tables of argument texts through toBoolean and toLong and checks either the converted value
 * or the number of the Error thrown. Text that cannot be read as the wanted type is a type
 * mismatch. For toLong, a whole number outside 32 bits is an overflow instead.
 */
#include "startup/ArgConversion.h"

#include "platform/error/Error.h"

#include <gtest/gtest.h>
#include <optional>

namespace nuvro {
namespace {

struct BoolCase {
    const char* text;
    std::optional<bool> value; // nothing: a type mismatch
};

TEST(ArgConversion, Boolean) {
    // The words match in any letter case, and a number is true unless it is zero, so 0.5 counts as
    // true. Exponents and hexadecimal are refused.
    const BoolCase cases[] = {
        {"True", true}, {"TRUE", true}, {"tRuE", true}, {"-1", true},     {"1", true},      {"2", true},
        {"0.5", true},  {" 1 ", true},  {"+3", true},   {"False", false}, {"false", false}, {"0", false},
        {"-0", false},  {"0.0", false}, {"00", false},  {"yes", {}},      {"", {}},         {"1a", {}},
        {"T", {}},      {"1e3", {}},    {"--1", {}},    {"0x1", {}},      {"true1", {}},    {"no", {}},
    };
    for (const BoolCase& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.value) {
            EXPECT_EQ(toBoolean(QString::fromLatin1(c.text)), *c.value);
        } else {
            try {
                toBoolean(QString::fromLatin1(c.text));
                // Reached only when toBoolean returns; the expected Error jumps past it.
                ADD_FAILURE() << "converted";
            } catch (const Error& e) {
                EXPECT_EQ(e.number(), errnum::TypeMismatch);
            }
        }
    }
}

struct LongCase {
    const char* text;
    qint64 value;     // when error is 0
    qint32 error = 0; // the error number it fails with
};

TEST(ArgConversion, Duration) {
    // Length does not turn digits into a mismatch: 23 nines are still an overflow.
    const LongCase cases[] = {
        {"300", 300},
        {"-1", -1},
        {"+5", 5},
        {" 42 ", 42},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483648LL},
        {"2147483648", 0, errnum::Overflow},
        {"-2147483649", 0, errnum::Overflow},
        {"99999999999999999999999", 0, errnum::Overflow},
        {"", 0, errnum::TypeMismatch},
        {"1.5", 0, errnum::TypeMismatch},
        {"abc", 0, errnum::TypeMismatch},
        {"1 2", 0, errnum::TypeMismatch},
        {"+", 0, errnum::TypeMismatch},
    };
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            const qint32 v = toLong(QString::fromLatin1(c.text));
            // Catches a text listed with an error number that converts after all.
            EXPECT_EQ(c.error, 0) << "converted to " << v;
            EXPECT_EQ(v, c.value);
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), c.error);
        }
    }
}

} // namespace
} // namespace nuvro
