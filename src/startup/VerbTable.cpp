/*
 * Describes each verb as data and uses that to check a command line before anything runs. findVerb
 * picks the entry, convertArguments turns the texts into one value per parameter, and the entry's
 * run function unpacks those values by position into a ClsFunc method. The order of parameters in
 * an entry and the indexes in its run function must therefore agree.
 */
#include "startup/VerbTable.h"

#include "platform/error/Error.h"
#include "startup/ArgConversion.h"
#include "startup/ClsFunc.h"

namespace nuvro {

namespace {

// Too many arguments for the verb (the classic "wrong number of arguments").
constexpr qint32 kWrongArgumentCount = 450;

QString text(const QVariantList& a, int i) {
    return a.at(i).toString();
}

std::vector<Verb> buildTable() {
    // Optional texts default to an empty string, or to the word "False" for the two mail flags,
    // which travel as text and are not converted to bool here.
    auto optText = [](const char* name) { return VerbParam{name, ParamType::Text, true, QString()}; };
    auto optFalseText = [](const char* name) {
        return VerbParam{name, ParamType::Text, true, QStringLiteral("False")};
    };
    return {
        {"KillLib", {}, [](ClsFunc& f, const QVariantList&) { f.KillLib(); }},
        {"ShowAlert",
         {{"bRTL", ParamType::Boolean},
          {"mMsg", ParamType::Text},
          optText("sSubject"),
          optText("sHyperLink"),
          {"Duration", ParamType::Long, true, qint32(300)}},
         [](ClsFunc& f, const QVariantList& a) {
             // Indexes 2 to 4 exist even when the line gave two arguments, because
             // convertArguments has filled in the defaults.
             f.ShowAlert(a.at(0).toBool(), text(a, 1), text(a, 2), text(a, 3), a.at(4).toInt());
         }},
        {"ShowAlarm",
         {{"NuvroUser", ParamType::Text}},
         [](ClsFunc& f, const QVariantList& a) { f.ShowAlarm(text(a, 0)); }},
        {"GetEmails",
         {{"NuvroUser", ParamType::Text}, {"bRTL", ParamType::Boolean}},
         [](ClsFunc& f, const QVariantList& a) { f.GetEmails(text(a, 0), a.at(1).toBool()); }},
        {"SendEmails",
         {{"sTo", ParamType::Text},
          {"sFrom", ParamType::Text},
          optText("sSubject"),
          optText("sBody"),
          optText("sFile"),
          optFalseText("bUseHtmlBody"),
          optFalseText("bRequestReciept")},
         [](ClsFunc& f, const QVariantList& a) {
             f.SendEmails(text(a, 0), text(a, 1), text(a, 2), text(a, 3), text(a, 4), text(a, 5), text(a, 6));
         }},
    };
}

// Words the allowed count for the error message: "1 argument" for ShowAlarm, "2 to 5 arguments"
// for ShowAlert.
QString countText(const Verb& verb) {
    const int min = verb.requiredCount();
    const int max = static_cast<int>(verb.params.size());
    if (max == 0) {
        return QStringLiteral("no arguments");
    }
    if (min == max) {
        return QStringLiteral("%1 argument%2").arg(max).arg(max == 1 ? "" : "s");
    }
    return QStringLiteral("%1 to %2 arguments").arg(min).arg(max);
}

} // namespace

// Counts up to the first optional parameter, so optional ones must come last; a required one after
// them would not be counted. ShowAlert gives 2, KillLib 0.
int Verb::requiredCount() const {
    int n = 0;
    while (n < static_cast<int>(params.size()) && !params[static_cast<size_t>(n)].optional) {
        ++n;
    }
    return n;
}

// Built once and not changed afterwards, so the pointers that findVerb returns stay valid and a
// bound call can keep one.
const std::vector<Verb>& verbTable() {
    static const std::vector<Verb> table = buildTable();
    return table;
}

const Verb* findVerb(const QString& name) {
    for (const Verb& v : verbTable()) {
        if (name.compare(QLatin1String(v.name), Qt::CaseInsensitive) == 0) {
            return &v;
        }
    }
    return nullptr;
}

QVariantList convertArguments(const Verb& verb, const QStringList& args) {
    const int given = static_cast<int>(args.size());
    if (given < verb.requiredCount() || given > static_cast<int>(verb.params.size())) {
        // Too few and too many arguments carry different error numbers under the same wording.
        throw Error(given < verb.requiredCount() ? errnum::ArgumentNotOptional : kWrongArgumentCount,
                    QStringLiteral("ClsFunc"),
                    QStringLiteral("%1 takes %2, the command line gives %3")
                        .arg(QLatin1String(verb.name), countText(verb))
                        .arg(given));
    }
    QVariantList out;
    for (size_t i = 0; i < verb.params.size(); ++i) {
        const VerbParam& p = verb.params[i];
        // Defaults replace only arguments missing from the end. "ShowAlert;1;Hi;;;" gives five, so
        // its empty last one goes to toLong and is refused, not read as 300.
        if (static_cast<int>(i) >= given) {
            out.append(p.defaultValue);
            continue;
        }
        const QString& t = args.at(static_cast<qsizetype>(i));
        try {
            // Each type must append exactly one value; a type without a case here would shift all
            // later arguments by one place.
            switch (p.type) {
            case ParamType::Text:
                out.append(t);
                break;
            case ParamType::Boolean:
                out.append(toBoolean(t));
                break;
            case ParamType::Long:
                out.append(toLong(t));
                break;
            }
        } catch (const Error& e) {
            // Keeps the number and source and adds the place, as in: argument 1 (bRTL) of
            // ShowAlert. The last three texts go in with one arg() call, so a percent sign in the
            // user's text is not taken for a placeholder.
            throw Error(e.number(), e.source(),
                        QStringLiteral("argument %1 (%2) of %3: %4")
                            .arg(i + 1)
                            .arg(QLatin1String(p.name), QLatin1String(verb.name), e.description()));
        }
    }
    return out;
}

} // namespace nuvro
