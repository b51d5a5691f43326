/*
 * Checks how ClsFunc turns a verb name and a list of text arguments into a typed call on its
 * VerbTargets. A parameterized table drives CallByName through recording targets and expects
 * either one exact recorded call or an Error with a given number and no call at all. Separate
 * tests cover errors thrown by the targets themselves, and KillLib, which has to close the windows
 * before it ends the process. Globals carry the right-to-left flag and the user name from the verb
 * to the target, so the recorder reads them at the moment of the call.
 */
#include "common/Globals.h"
#include "common/QtPrinters.h"
#include "platform/error/Error.h"
#include "startup/ClsFunc.h"

#include <QCloseEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace nuvro {
namespace {

// Targets that write each call, with the program-wide values the verb set, into `calls`.
VerbTargets recorder(QStringList& calls) {
    // The lambdas hold a reference to the list, so it must outlive the returned targets and any
    // ClsFunc built from them.
    VerbTargets t;
    // Evaluated inside each target, not when the recorder is built, so the text shows the flag as
    // the verb left it.
    auto rtl = [] { return QStringLiteral(" rtl=") + (globals().gRTL ? "true" : "false"); };
    t.openAlert = [&calls, rtl](const QString& m, const QString& s, const QString& link, qint32 d) {
        calls << QStringLiteral("openAlert %1|%2|%3|%4").arg(m, s, link).arg(d) + rtl();
    };
    t.showDueAlarms = [&calls, rtl] {
        calls << QStringLiteral("showDueAlarms user=%1").arg(globals().gUserName) + rtl();
    };
    t.getEmails = [&calls](const QString& u, bool r) {
        calls << QStringLiteral("getEmails %1|%2").arg(u, r ? "true" : "false");
    };
    // All seven arguments are text, the last two included, so "1" and "yes" are recorded exactly
    // as given and the defaults appear as the word False.
    t.sendEmails = [&calls](const QString& a, const QString& b, const QString& c, const QString& d,
                            const QString& e, const QString& f, const QString& g) {
        calls << QStringList{"sendEmails " + a, b, c, d, e, f, g}.join(QLatin1Char('|'));
    };
    t.endProcess = [&calls] { calls << QStringLiteral("endProcess"); };
    return t;
}

struct Call {
    const char* what;
    QString verb;
    QStringList args;
    QString expected; // the recorded call, or empty when the call must fail
    qint32 error = 0; // the error number of a failing call
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// Call; without it a failing case would be printed as raw bytes.
void PrintTo(const Call& c, std::ostream* os) {
    *os << c.what;
}

class VerbDispatch : public testing::TestWithParam<Call> {
protected:
    void SetUp() override { globals() = {}; }
};

TEST_P(VerbDispatch, ConvertsThenCallsOrFailsBeforeTheVerbRuns) {
    const Call& c = GetParam();
    QStringList calls;
    ClsFunc f({}, recorder(calls));
    // The flag starts as the opposite of the expected value: a case expecting rtl=true starts at
    // false, and one expecting rtl=false starts at true. A verb that forgot to set it would
    // therefore fail.
    globals().gRTL = !c.expected.contains(QLatin1String("rtl=true")); // so that setting it shows
    try {
        f.CallByName(c.verb, c.args);
        // Reached only when nothing was thrown, so a case that should have failed is caught here
        // by its nonzero error number.
        EXPECT_EQ(c.error, 0) << "the call went through";
        EXPECT_EQ(calls, QStringList{c.expected});
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), c.error) << e.description().toStdString();
        EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
    }
}

// One argument more than the five that ShowAlert accepts.
const QStringList six{"1", "m", "s", "l", "5", "x"};

// Flags accept 0, -1, true and false in any letter case, but "yes" is a type mismatch. A duration
// of 2147483648 is one above the largest qint32 and so overflows, while -2 passes unchanged. Too
// few arguments and too many give different error numbers. Each case's first field becomes part of
// the test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Verbs, VerbDispatch,
    testing::Values(
        Call{"showAlertDefaults", "ShowAlert", {"0", "m"}, "openAlert m|||300 rtl=false"},
        Call{"showAlertAllGiven",
             "ShowAlert",
             {"-1", "m", "s", "http://x", "20"},
             "openAlert m|s|http://x|20 rtl=true"},
        Call{"nameCaseIgnored", "sHOWaLERT", {"True", "m", "s"}, "openAlert m|s||300 rtl=true"},
        Call{"falseWord", "ShowAlert", {"false", "m", "", "", "-2"}, "openAlert m|||-2 rtl=false"},
        Call{"rtlYes", "ShowAlert", {"yes", "m"}, {}, errnum::TypeMismatch},
        Call{"durationText", "ShowAlert", {"1", "m", "s", "l", "abc"}, {}, errnum::TypeMismatch},
        Call{"durationOverflow", "ShowAlert", {"1", "m", "s", "l", "2147483648"}, {}, errnum::Overflow},
        Call{"showAlertOneArgument", "ShowAlert", {"1"}, {}, errnum::ArgumentNotOptional},
        Call{"showAlertSixArguments", "ShowAlert", six, {}, 450},
        Call{"showAlarmEmptyUser", "ShowAlarm", {""}, "showDueAlarms user= rtl=true"},
        Call{"showAlarmTwoArguments", "showalarm", {"a", "b"}, {}, 450},
        Call{"getEmails", "GetEmails", {"dana", "0"}, "getEmails dana|false"},
        Call{"getEmailsOneArgument", "GetEmails", {"dana"}, {}, errnum::ArgumentNotOptional},
        Call{"sendEmailsDefaults", "SendEmails", {"a@x", "dana"}, "sendEmails a@x|dana||||False|False"},
        Call{"sendEmailsAllGiven",
             "SendEmails",
             {"a@x", "dana", "s", "b", "f", "1", "yes"},
             "sendEmails a@x|dana|s|b|f|1|yes"},
        Call{"sendEmailsEightArguments", "SendEmails", {"1", "2", "3", "4", "5", "6", "7", "8"}, {}, 450},
        Call{"unknownVerb", "ShowAlerts", {"1", "m"}, {}, errnum::MethodNotSupported},
        Call{"killLibTakesNoArgument", "KillLib", {"x"}, {}, 450}),
    [](const testing::TestParamInfo<Call>& i) { return std::string(i.param.what); });

// The silent verbs end quietly whatever their work throws; SendEmails reports its own errors,
// so what still escapes it reaches start-up.
TEST(VerbErrors, SilentVerbsSwallowWhatTheirWorkThrows) {
    // Stands in for a failure deep in a verb's work; the arguments below are valid, so the error
    // can come only from the target.
    const auto boom = [] { throw Error(5, "test", "boom"); };
    VerbTargets t;
    t.openAlert = [boom](const QString&, const QString&, const QString&, qint32) { boom(); };
    t.showDueAlarms = boom;
    t.getEmails = [boom](const QString&, bool) { boom(); };
    t.sendEmails = [boom](const QString&, const QString&, const QString&, const QString&, const QString&,
                          const QString&, const QString&) { boom(); };
    ClsFunc f({}, t);
    EXPECT_NO_THROW(f.CallByName("ShowAlert", {"1", "m"}));
    EXPECT_NO_THROW(f.CallByName("ShowAlarm", {"u"}));
    EXPECT_NO_THROW(f.CallByName("GetEmails", {"u", "1"}));
    EXPECT_THROW(f.CallByName("SendEmails", {"a", "b"}), Error);
}

class Window : public QWidget {
public:
    Window(QStringList& log, QString name) : m_log(log), m_name(std::move(name)) {}

protected:
    void closeEvent(QCloseEvent* e) override {
        m_log << "closed " + m_name;
        e->ignore(); // pop-ups only hide; the process must still end
        hide();
    }

private:
    // Refers to the test's list, which has to be declared before the windows.
    QStringList& m_log;
    QString m_name;
};

// One window is never shown, yet it must receive its close event too. The order of the two closes
// is left open; only endProcess has a fixed place, and the size of 3 rules out a window being
// closed twice.
TEST(KillLib, ClosesEveryLoadedWindowThenEndsTheProcess) {
    QStringList calls;
    Window shown(calls, "shown");
    Window hidden(calls, "hidden");
    shown.show();
    ClsFunc f({}, recorder(calls));
    f.KillLib();

    ASSERT_EQ(calls.size(), 3);
    EXPECT_TRUE(calls.contains("closed shown"));
    EXPECT_TRUE(calls.contains("closed hidden"));
    EXPECT_EQ(calls.last(), "endProcess");
}

} // namespace
} // namespace nuvro
