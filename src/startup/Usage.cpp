/*
 * Answers --help and --version from fixed text, without touching anything else in the program.
 * AnswerToOption compares the single argument with both options and returns a view of the matching
 * constant, or nothing, which tells the caller to treat the arguments as a command.
 */
#include "startup/Usage.h"

namespace nuvro {

namespace {

// Repeats facts that are set elsewhere and must change with them: the verbs, their order of
// arguments and the default of 300 ticks come from the verb table, the exit statuses from the
// exitstatus constants. Brackets mark what the table calls optional, so ShowAlert needs two
// arguments and takes up to five.
constexpr std::string_view kHelp =
    "Usage: NuvroAlerts VERB;ARGUMENT...\n"
    "       NuvroAlerts CODES     (the same line as three-digit Windows-1255 character codes)\n"
    "Started by the office application, once per command. Logs the line, checks the office\n"
    "database and runs one verb; the run ends once its pop-ups have closed.\n"
    "\n"
    "Verbs (optional arguments in brackets):\n"
    "  ShowAlarm;USER                      the user's due case-action alarms\n"
    "  ShowAlert;RTL;MESSAGE[;TITLE[;LINK[;TICKS]]]\n"
    "                                      a message that leaves after TICKS (default 300) ticks\n"
    "  SendEmails;TO;FROM-USER[;SUBJECT[;BODY[;FILES[;HTML[;RECEIPT]]]]]\n"
    "                                      one e-mail through the user's outgoing account\n"
    "  GetEmails;USER;RTL                  the user's waiting mail into the database\n"
    "\n"
    "Settings (OrvNuvroJumper.ini), the first found of:\n"
    "  the file that ORV_NUVRO_JUMPER_INI names\n"
    "  OrvNuvroJumper.ini in the program's folder\n"
    "  $XDG_CONFIG_HOME/NuvroAlerts/OrvNuvroJumper.ini (default ~/.config/NuvroAlerts/)\n"
    "  /etc/NuvroAlerts/OrvNuvroJumper.ini\n"
    "Without any: office.db beside the program. Where the program's folder cannot be written,\n"
    "the log AlertLog.txt goes to $XDG_STATE_HOME/NuvroAlerts/ (default ~/.local/state/NuvroAlerts/),\n"
    "office.db and shared/ to $XDG_DATA_HOME/NuvroAlerts/ (default ~/.local/share/NuvroAlerts/).\n"
    "\n"
    "  --help      show this text and end\n"
    "  --version   show the version and end\n"
    "  --authorize USER\n"
    "              sign in, once, each mail login of USER on a host that [OAuth2] Hosts names\n"
    "              (OAuth 2.0: a device code to enter on another device, or the browser), and keep\n"
    "              the grant in $XDG_STATE_HOME/NuvroAlerts/oauth2/; 0 when every login is signed in\n"
    "\n"
    "Exit status: 0 done; 1 the verb failed; 2 a command line that does not decode, names no verb\n"
    "or whose arguments do not fit; 3 the log cannot be written; 4 the settings cannot be read or\n"
    "the database cannot be reached; 5 no window system can be started. Every failure also prints\n"
    "one line on standard error.\n";

// Joined by the compiler from adjacent literals, so NUVRO_VERSION must be defined as a quoted
// string.
constexpr std::string_view kVersion = "NuvroAlerts " NUVRO_VERSION "\n";

} // namespace

std::optional<std::string_view> AnswerToOption(int argc, const char* const* argv) {
    // argv[0] is the program's name, so 2 means one argument; "--help" followed by anything else
    // is not answered here.
    if (argc != 2) {
        return std::nullopt;
    }
    // As a string_view it is compared by content; two plain char pointers would be compared by
    // address.
    const std::string_view argument = argv[1];
    if (argument == "--help") {
        return kHelp;
    }
    if (argument == "--version") {
        return kVersion;
    }
    return std::nullopt;
}

} // namespace nuvro
