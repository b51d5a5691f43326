/*
 * Tells from the text of a SELECT, with three regular expressions and no parser, which single
 * table its rows come from.
 */
#include "platform/dataaccess/SingleTable.h"

#include <QRegularExpression>

namespace nuvro::data {

std::optional<QString> singleTableOf(const QString& select) {
    // After the table name only WHERE, ORDER BY, LIMIT or the end may follow, so an alias or a
    // comma with a second table finds no match.
    static const QRegularExpression shape(
        QStringLiteral(R"(^\s*SELECT\s+(?:TOP\s+\d+\s+)?(.+?)\s+FROM\s+)"
                       R"((\[[^\]]+\]|"[^"]+"|`[^`]+`|[A-Za-z_][A-Za-z0-9_]*))"
                       R"((?:\s+(?:WHERE|ORDER\s+BY|LIMIT)\b(.*)|\s*;?\s*)$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // A subquery in the column list stretches the first capture over its own FROM, which is
    // refused here.
    static const QRegularExpression notPlainRows(
        QStringLiteral(R"(^\s*DISTINCT\b|\bFROM\b|\b(?:COUNT|SUM|MIN|MAX|AVG)\s*\()"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression notOneTable(QStringLiteral(R"(\b(?:UNION|GROUP\s+BY|HAVING|JOIN)\b)"),
                                                QRegularExpression::CaseInsensitiveOption);

    const QRegularExpressionMatch m = shape.match(select);
    if (!m.hasMatch() || notPlainRows.match(m.captured(1)).hasMatch() ||
        notOneTable.match(select).hasMatch()) {
        return std::nullopt;
    }
    QString table = m.captured(2);
    if (table.startsWith(QLatin1Char('[')) || table.startsWith(QLatin1Char('"')) ||
        table.startsWith(QLatin1Char('`'))) {
        // [Order Lines] has 13 characters, so 11 are kept from index 1.
        table = table.mid(1, table.size() - 2);
    }
    return table;
}

} // namespace nuvro::data
