/*
 * Checks the message composed for an alarm from one database row, with an in-memory reader in
 * place of a query result. The tests start from a full row, vary the kind or remove columns, and
 * compare the whole message, so the order of lines and the CRLF breaks are checked too.
 */
#include "alarms/AlarmMessage.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// One row as the reader shows it; columns left out read as NULL.
class Row : public nuvro::data::DataReader {
public:
    explicit Row(std::map<QString, QVariant> values) : m_values(std::move(values)) {}
    bool Read() override { return false; }
    QVariant operator()(const QString& column) const override {
        // The lookup is exact, letter case included. A key spelled differently from what the
        // composing code asks for reads as NULL, so LReciver and Lsender must keep their uneven
        // capitals.
        const auto it = m_values.find(column);
        return it == m_values.end() ? QVariant() : it->second;
    }
    void Dispose() override {}

private:
    std::map<QString, QVariant> m_values;
};

std::map<QString, QVariant> fullRow(QVariant kind) {
    return {{QStringLiteral("ActKindSugID"), kind},
            {QStringLiteral("ActKindTeur"), QStringLiteral(u"משימה")},
            {QStringLiteral("ActTeur"), QStringLiteral(u"להתקשר")},
            {QStringLiteral("LReciver"), QStringLiteral("dana")},
            {QStringLiteral("Lsender"), QStringLiteral("rina")},
            {QStringLiteral("ActInvite"), QStringLiteral("inv")},
            {QStringLiteral("CaseNum"), QStringLiteral("C-17")},
            {QStringLiteral("Cname"), QStringLiteral(u"כהן משה")}};
}

} // namespace

// Kind 4 puts the LReciver line before the Lsender line. Other kinds put it after ActInvite, under
// a different label.
TEST(AlarmMessage, LinesFollowTheKindOfAction) {
    const QString task =
        QStringLiteral(u"משימה\r\nלהתקשר\r\n\r\nלביצוע על ידי: dana\r\nעבור: rina\r\ninv\r\nC-17\r\nכהן משה");
    const QString other =
        QStringLiteral(u"משימה\r\nלהתקשר\r\n\r\nעבור: rina\r\ninv\r\nעם: dana\r\nC-17\r\nכהן משה");
    struct Case {
        QVariant kind;
        QString expected;
    };
    const Case cases[] = {
        {QVariant(4), task},
        {QVariant(QStringLiteral("4")), task}, // an ODBC driver may hand numbers over as text
        {QVariant(14), other},
        {QVariant(), other}, // a NULL kind is another kind
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nuvro::alarms::composeAlarmMessage(Row(fullRow(c.kind))), c.expected)
            << c.kind.toString().toStdString();
    }
}

// A NULL column never removes its line: without ActInvite a blank line stays. The row with no
// columns has a NULL kind too, so it takes the layout of the other kinds.
TEST(AlarmMessage, NullColumnsLeaveEmptyTextAndKeepTheirLabels) {
    auto task = fullRow(4);
    task.erase(QStringLiteral("LReciver"));
    task.erase(QStringLiteral("ActInvite"));
    EXPECT_EQ(nuvro::alarms::composeAlarmMessage(Row(task)),
              QStringLiteral(u"משימה\r\nלהתקשר\r\n\r\nלביצוע על ידי: \r\nעבור: rina\r\n\r\nC-17\r\nכהן משה"));

    EXPECT_EQ(nuvro::alarms::composeAlarmMessage(Row({})),
              QStringLiteral(u"\r\n\r\n\r\nעבור: \r\n\r\nעם: \r\n\r\n"));
}
