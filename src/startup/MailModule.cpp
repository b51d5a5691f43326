#include "startup/MailModule.h"

#include "mail/MailModuleEntry.h"
#include "platform/error/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace nuvro {

namespace {

// The module is loaded once and stays for the rest of the run; its windows live on after the verb.
QFunctionPointer entry(const char* name) {
    static QLibrary module(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("NuvroMailVerbs")));
    if (!module.isLoaded() && !module.load()) {
        throw MailModuleMissing(
            errnum::FileNotFound, QStringLiteral("NuvroAlerts"),
            QStringLiteral("The mail verbs cannot be loaded: %1").arg(module.errorString()));
    }
    QFunctionPointer f = module.resolve(name);
    if (f == nullptr) {
        throw MailModuleMissing(errnum::MethodNotSupported, QStringLiteral("NuvroAlerts"),
                                QStringLiteral("The mail verbs module lacks %1").arg(QLatin1String(name)));
    }
    return f;
}

} // namespace

void loadedSendEmails(const QString& sTo, const QString& sFrom, const QString& sSubject, const QString& sBody,
                      const QString& sFile, const QString& bUseHtmlBody, const QString& bRequestReciept) {
    // Typed as the module's header declares the entry point, so the two sides cannot differ.
    reinterpret_cast<decltype(&nuvroSendEmails)>(entry(mail::kSendEmailsEntry))(
        sTo, sFrom, sSubject, sBody, sFile, bUseHtmlBody, bRequestReciept);
}

void loadedGetEmails(const QString& NuvroUser, bool bRTL) {
    reinterpret_cast<decltype(&nuvroGetEmails)>(entry(mail::kGetEmailsEntry))(NuvroUser, bRTL);
}

int loadedAuthorize(const QString& officeUser) {
    return reinterpret_cast<decltype(&nuvroAuthorize)>(entry(mail::kAuthorizeEntry))(officeUser);
}

} // namespace nuvro
