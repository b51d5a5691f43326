#include "mail/AccountQueries.h"

#include <QStringList>

namespace nuvro::mail {

namespace {

const QString kAccountJoin = QStringLiteral(
    " FROM tblBankOwner INNER JOIN tblBankOwnerEmail ON tblBankOwner.Oid = tblBankOwnerEmail.Oid"
    " WHERE ");
const QString kOwner = QStringLiteral("tblBankOwner.OwenrName");

// The owner compared with the user name without regard to letter case (the office databases of
// SQL Server and Access do so by default). `literal` writes the name where it is not bound.
data::Statement ownerIs(const data::SqlDialect& d, const QString& userName, const QString& literal) {
    if (d.bindsValues()) {
        return {d.sameText(kOwner, QStringLiteral("?")), {userName}};
    }
    return {d.sameText(kOwner, literal), {}};
}

} // namespace

data::Statement sendAccountQuery(const QString& userName, data::Dialect dialect) {
    const data::SqlDialect& d = data::SqlDialect::of(dialect);
    const data::Statement owner = ownerIs(d, userName, d.text(userName));
    QStringList columns;
    for (const char* column :
         {"OGPort", "OGSSL", "tblBankOwnerEmail.EmailOG", "tblBankOwnerEmail.EmailAddress",
          "tblBankOwnerEmail.EmailLogin", "tblBankOwnerEmail.EmailPws"}) {
        columns << d.textColumn(QLatin1String(column));
    }
    return {QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + kAccountJoin + owner.sql +
                QStringLiteral(" AND ") + d.textLength(QStringLiteral("tblBankOwnerEmail.EmailOG")) +
                QStringLiteral(" > 0"),
            owner.values};
}

data::Statement downloadAccountQuery(const QString& userName, data::Dialect dialect) {
    const data::SqlDialect& d = data::SqlDialect::of(dialect);
    // Access's text has the name in double quotes.
    const data::Statement owner = ownerIs(d, userName, d.doubleQuotedText(userName));
    QStringList columns;
    for (const char* column : {"tblBankOwnerEmail.EmailPOP3", "tblBankOwnerEmail.EmailOG",
                               "tblBankOwnerEmail.EmailLogin", "tblBankOwnerEmail.EmailPws"}) {
        columns << d.textColumn(QLatin1String(column));
    }
    return {QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + kAccountJoin + owner.sql,
            owner.values};
}

QString messageTableQuery() {
    return QStringLiteral("SELECT * FROM tblCaseActEmails WHERE msgID=0");
}

} // namespace nuvro::mail
