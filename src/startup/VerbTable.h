#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <vector>

namespace nuvro {

class ClsFunc;

enum class ParamType { Text, Boolean, Long };

struct VerbParam {
    const char* name;
    ParamType type;
    bool optional = false;
    QVariant defaultValue = {}; // of the parameter's type, for optional ones
};

// One verb that the command line can name: its parameters in order and how to call it with
// arguments already converted to their types (defaults filled in).
struct Verb {
    const char* name;
    std::vector<VerbParam> params;
    std::function<void(ClsFunc&, const QVariantList&)> run;

    int requiredCount() const;
};

// Every verb of ClsFunc.
const std::vector<Verb>& verbTable();

// The verb of this name, letter case ignored; nullptr when there is none.
const Verb* findVerb(const QString& name);

// Checks the count and converts each text to its parameter's type, defaults added for the
// missing trailing ones. Throws nuvro::Error when the count or a text does not fit.
QVariantList convertArguments(const Verb& verb, const QStringList& args);

} // namespace nuvro
