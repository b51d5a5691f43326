#include "alarms/AlarmName.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// One row as the reader shows it; columns left out read as NULL.
class Row : public nuvro::data::DataReader {
public:
    explicit Row(std::map<QString, QVariant> values) : m_values(std::move(values)) {}
    bool Read() override { return false; }
    QVariant operator()(const QString& column) const override {
        const auto it = m_values.find(column);
        return it == m_values.end() ? QVariant() : it->second;
    }
    void Dispose() override {}

private:
    std::map<QString, QVariant> m_values;
};

} // namespace

TEST(AlarmName, KindFirstWordsAndCaseTellAlarmsApart) {
    struct Case {
        QVariant kind, text, caseNum;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral(u"תזכורת"), QStringLiteral(u"דיון בבית משפט"), QStringLiteral("1054/26"),
         QStringLiteral(u"תזכורת: דיון בבית משפט · 1054/26")},
        // Line breaks and runs of spaces in the text become single spaces; long texts are cut.
        {QStringLiteral(u"פגישה"), QStringLiteral(u"  להתקשר\r\nללקוח   לגבי החוזה החדש שנחתם אתמול"),
         QStringLiteral(" C-17 "), QStringLiteral(u"פגישה: להתקשר ללקוח לגבי החוזה החדש… · C-17")},
        {QStringLiteral("Meeting"), QString(QStringLiteral("x").repeated(60)), QVariant(),
         QStringLiteral("Meeting: ") + QStringLiteral("x").repeated(40) + QStringLiteral(u"…")},
        // Empty or NULL columns leave their part out; a kind is always named.
        {QVariant(), QVariant(), QStringLiteral("7"), QStringLiteral(u"תזכורת · 7")},
        {QStringLiteral("  "), QStringLiteral("act 1"), QString(), QStringLiteral(u"תזכורת: act 1")},
    };
    for (const Case& c : cases) {
        const Row row({{QStringLiteral("ActKindTeur"), c.kind},
                       {QStringLiteral("ActTeur"), c.text},
                       {QStringLiteral("CaseNum"), c.caseNum}});
        EXPECT_EQ(nuvro::alarms::composeAlarmName(row), c.expected) << c.expected.toStdString();
    }
}
