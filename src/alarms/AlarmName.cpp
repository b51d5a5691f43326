/*
 * Joins the kind, the shortened action text and the case number into one line. Each column is
 * cleaned of line breaks and repeated spaces first, which lets firstWords split on single spaces.
 */
#include "alarms/AlarmName.h"

#include <QStringList>

namespace nuvro::alarms {

namespace {

// Enough words to recognise an action in a switcher's narrow list.
constexpr qsizetype kNameWords = 5;
// Caps the text when the words are long: five words of ten letters make 54 characters with their
// spaces and are cut to 40, plus the ellipsis.
constexpr qsizetype kNameChars = 40;

QString column(const data::DataReader& row, const QString& name) {
    const QVariant value = row(name);
    return value.isNull() ? QString() : value.toString().simplified();
}

QString firstWords(const QString& text) {
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    QString start = words.mid(0, kNameWords).join(u' ');
    bool cut = words.size() > kNameWords;
    if (start.size() > kNameChars) {
        // The cut can fall inside a word or just after one; trimming avoids a space before the
        // ellipsis.
        start = start.left(kNameChars).trimmed();
        cut = true;
    }
    return cut ? start + QStringLiteral(u"…") : start;
}

} // namespace

QString composeAlarmName(const data::DataReader& row) {
    QString kind = column(row, QStringLiteral("ActKindTeur"));
    // The fallback word keeps the name from ever being empty.
    if (kind.isEmpty()) {
        kind = QStringLiteral(u"תזכורת");
    }
    QString name = kind;
    const QString words = firstWords(column(row, QStringLiteral("ActTeur")));
    if (!words.isEmpty()) {
        name += QStringLiteral(": ") + words;
    }
    const QString caseNum = column(row, QStringLiteral("CaseNum"));
    if (!caseNum.isEmpty()) {
        name += QStringLiteral(u" · ") + caseNum;
    }
    return name;
}

} // namespace nuvro::alarms
