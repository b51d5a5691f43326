#include "killer/KillerNames.h"
#include "killer/LowerCase.h"

#include <gtest/gtest.h>

namespace nuvro::killer {
namespace {

struct MatchCase {
    const char* fileName;
    const char* name;
    bool matches;
};

TEST(NameMatches, EndsWithTheNameIgnoringLetterCase) {
    const MatchCase cases[] = {
        {"NuvroAlerts.exe", "NuvroAlerts.exe", true},
        {"NUVROALERTS.EXE", "NuvroAlerts.exe", true},
        {"nuvroalerts.exe", "NUVROALERTS.EXE", true},
        {"XNuvroAlerts.exe", "NuvroAlerts.exe", true},
        {"C:\\Office\\NuvroAlerts.exe", "NuvroAlerts.exe", true},
        {"NuvroAlerts.exe.bak", "NuvroAlerts.exe", false},
        {"NuvroAlerts", "NuvroAlerts.exe", false},
        // A shorter file name never matches, even when the name ends with it.
        {"Alerts.exe", "NuvroAlerts.exe", false},
        {"", "a", false},
        // An empty name matches nothing (the second name after a trailing comma).
        {"NuvroAlerts.exe", "", false},
        {"", "", false},
        {"NuvroAlerts.exe ", "NuvroAlerts.exe", false},
        {"NuvroAlerts.exe", " NuvroAlerts.exe", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NameMatches(c.fileName, c.name), c.matches) << c.fileName << " / " << c.name;
    }
}

TEST(NameMatches, IgnoresLetterCaseBeyondAsciiAndKeepsOtherBytes) {
    EXPECT_TRUE(NameMatches("\xC3\x89T\xC3\x89.EXE", "\xC3\xA9t\xC3\xA9.exe")); // ÉTÉ / été
    EXPECT_TRUE(
        NameMatches("\xD0\x9F\xD0\xA0\xD0\x9E\xD0\x91\xD0\x90", "\xD0\xBF\xD1\x80\xD0\xBE\xD0\xB1\xD0\xB0"));
    EXPECT_TRUE(
        NameMatches("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD7\x9C\xD7\x95\xD7\x9D")); // Hebrew has no case
    EXPECT_EQ(LowerCase("\xF0\x90\x90\x80"), "\xF0\x90\x90\xA8"); // four-byte letters fold too
    EXPECT_EQ(LowerCase("\xC1\x81"), "\xC1\x81");                 // an overlong 'A' is no letter
    EXPECT_EQ(LowerCase("A\xFF\xC3Z"), "a\xFF\xC3z"); // stray bytes stay, letters around them still fold
    EXPECT_FALSE(NameMatches("A\xFF", "\xC3\xBF"));   // a stray byte is no letter
}

} // namespace
} // namespace nuvro::killer
