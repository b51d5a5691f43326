#include "mail/DownloadLock.h"

#include <QCryptographicHash>
#include <QDir>

namespace nuvro::mail {

DownloadLock::DownloadLock(const QString& emlFolder, const QString& userName) {
    // User names compare without regard to case, and may hold any character: the name's hash.
    const QByteArray key =
        QCryptographicHash::hash(userName.toLower().toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    m_lock = std::make_unique<QLockFile>(
        QDir(emlFolder).filePath(QStringLiteral("GetEmails-%1.lock").arg(QString::fromLatin1(key))));
    // A download may take long: the lock is stale only when its process is gone, never by age.
    m_lock->setStaleLockTime(0);
    m_held = m_lock->tryLock(0);
    if (!m_held && m_lock->error() != QLockFile::LockFailedError) {
        m_error = QStringLiteral("Cannot create the lock file in %1").arg(emlFolder);
    }
}

} // namespace nuvro::mail
