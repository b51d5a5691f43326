/*
 * Checks the text handling that leads from a command line to the process names to look for. One
 * function cuts the program part off a raw Windows command line, another joins an argument array
 * into such a text, and a third splits the text into at most two names.
 */
#include "killer/CommandLine.h"

#include "killer/KillerNames.h"

#include <gtest/gtest.h>

namespace nuvro::killer {
namespace {

struct SplitCase {
    const char* line;
    std::vector<std::string> names;
};

// An empty line gives no names, but a comma gives two even if one or both are empty. Blanks and
// quotes stay part of a name.
TEST(NamesOnCommandLine, SplitsAtTheFirstCommaOnly) {
    const SplitCase cases[] = {
        {"", {}},
        {"NuvroAlerts.exe", {"NuvroAlerts.exe"}},
        {"a.exe,b.exe", {"a.exe", "b.exe"}},
        {"a.exe,", {"a.exe", ""}},
        {",b.exe", {"", "b.exe"}},
        {",", {"", ""}},
        {"a.exe,b.exe,c.exe", {"a.exe", "b.exe,c.exe"}},
        {" a.exe , b.exe ", {" a.exe ", " b.exe "}},
        {"\"a.exe\"", {"\"a.exe\""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NamesOnCommandLine(c.line), c.names) << '[' << c.line << ']';
    }
}

// One space goes between arguments, so My and App,b become "My App,b", which would then split into
// "My App" and "b".
TEST(CommandLineOfArguments, JoinsTheArgumentsAfterTheProgram) {
    const char* none[] = {"OrvKillProc"};
    const char* one[] = {"OrvKillProc", "NuvroAlerts"};
    const char* empty[] = {"OrvKillProc", ""};
    const char* two[] = {"OrvKillProc", "My", "App,b"};
    EXPECT_EQ(CommandLineOfArguments(1, none), "");
    EXPECT_EQ(CommandLineOfArguments(2, one), "NuvroAlerts");
    EXPECT_EQ(CommandLineOfArguments(2, empty), "");
    EXPECT_EQ(CommandLineOfArguments(3, two), "My App,b");
}

// The program part ends at the first blank outside quotes, so a closing quote in mid-name does not
// end it and an unclosed one takes the whole line. Blanks before the arguments are dropped; those
// at the end stay.
TEST(ArgumentsOfWindowsCommandLine, SkipsTheProgramPartAsWindowsDoes) {
    const std::pair<const char*, const char*> cases[] = {
        {"OrvKillProc.exe NuvroAlerts.exe", "NuvroAlerts.exe"},
        {"OrvKillProc.exe", ""},
        {"OrvKillProc.exe ", ""},
        {"\"C:\\Office App\\OrvKillProc.exe\" NuvroAlerts.exe", "NuvroAlerts.exe"},
        {"\"C:\\Office App\\OrvKillProc.exe\"", ""},
        {"\"C:\\Office App\\Orv\"KillProc.exe a.exe", "a.exe"},
        {"OrvKillProc.exe \t  a.exe,b.exe ", "a.exe,b.exe "},
        {"OrvKillProc.exe a.exe, \"b c\"", "a.exe, \"b c\""},
        {"\"C:\\unclosed quote a.exe", ""},
        {"", ""},
        // Hebrew letters in the system code page are no blanks.
        {"C:\\\xF9\xEC\xE5\xED\\OrvKillProc.exe a.exe", "a.exe"},
    };
    for (const auto& [line, arguments] : cases) {
        EXPECT_EQ(ArgumentsOfWindowsCommandLine(line), arguments) << '[' << line << ']';
    }
}

} // namespace
} // namespace nuvro::killer
