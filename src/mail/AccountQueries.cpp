#include "mail/AccountQueries.h"

namespace nuvro::mail {

namespace {

QString doubled(QString text, QChar quote) {
    return text.replace(quote, QString(2, quote));
}

// A text literal of the dialect; SQL Server gets a Unicode literal so Hebrew names match.
QString singleQuoted(const QString& text, data::Dialect dialect) {
    const QString prefix = dialect == data::Dialect::SQLServer ? QStringLiteral("N") : QString();
    return prefix + QLatin1Char('\'') + doubled(text, QLatin1Char('\'')) + QLatin1Char('\'');
}

// The user name as the account queries compare it. The office databases of the other dialects
// ignore letter case by default; SQLite is told to, which its index of owner names also does.
QString ownerName(const QString& text, data::Dialect dialect) {
    const QString literal = singleQuoted(text, dialect);
    return dialect == data::Dialect::SQLite ? literal + QStringLiteral(" COLLATE NOCASE") : literal;
}

const QString kAccountJoin = QStringLiteral(
    " FROM tblBankOwner INNER JOIN tblBankOwnerEmail ON tblBankOwner.Oid = tblBankOwnerEmail.Oid"
    " WHERE tblBankOwner.OwenrName = ");

} // namespace

QString sendAccountQuery(const QString& userName, data::Dialect dialect) {
    const QString len = dialect == data::Dialect::SQLite ? QStringLiteral("LENGTH") : QStringLiteral("LEN");
    return QStringLiteral("SELECT OGPort, OGSSL, tblBankOwnerEmail.EmailOG, tblBankOwnerEmail.EmailAddress, "
                          "tblBankOwnerEmail.EmailLogin, tblBankOwnerEmail.EmailPws") +
           kAccountJoin + ownerName(userName, dialect) + QStringLiteral(" AND ") + len +
           QStringLiteral("(tblBankOwnerEmail.EmailOG) > 0");
}

QString downloadAccountQuery(const QString& userName, data::Dialect dialect) {
    // Access reads a double-quoted text as a literal; elsewhere double quotes name a column.
    const QString literal = dialect == data::Dialect::Access
                                ? QLatin1Char('"') + doubled(userName, QLatin1Char('"')) + QLatin1Char('"')
                                : ownerName(userName, dialect);
    return QStringLiteral("SELECT tblBankOwnerEmail.EmailPOP3, tblBankOwnerEmail.EmailOG, "
                          "tblBankOwnerEmail.EmailLogin, tblBankOwnerEmail.EmailPws") +
           kAccountJoin + literal;
}

QString messageTableQuery() {
    return QStringLiteral("SELECT * FROM tblCaseActEmails WHERE msgID=0");
}

} // namespace nuvro::mail
