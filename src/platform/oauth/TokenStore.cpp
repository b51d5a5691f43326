/*
 * Keeps each login's tokens in a small JSON file and lets processes take turns at changing it.
 * baseName gives the token file, its temporary and its lock file a common stem. Neither read nor
 * write takes the lock: a caller that refreshes holds the object from lock() while it reads the
 * entry, gets new tokens and writes them. The folder is the store's one piece of state, so
 * separate stores on the same folder work on the same files.
 */
#include "platform/oauth/TokenStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvro::oauth {

namespace {

// Reads errno when called, so no other system call may come between the failure and this.
QString systemError(const QString& what, const QString& path) {
    return QStringLiteral("%1 %2: %3")
        .arg(what, QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno)));
}

// write may take just part of the bytes: after 300 of 500 the next round offers the remaining 200.
// A signal means another try, while a result of 0 counts as failure so that the loop cannot spin.
bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

TokenStore::TokenStore(QString folder) : m_folder(std::move(folder)) {}

QString TokenStore::defaultFolder() {
    // The XDG rules ignore a relative value.
    QString state = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/NuvroAlerts/oauth2");
}

QString TokenStore::baseName(const QString& tokenUrl, const QString& login) const {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(tokenUrl.toUtf8());
    // The separator keeps pairs apart that would otherwise join to the same text, such as "ab"
    // with "c" and "a" with "bc". Any change to this recipe leaves the files already stored
    // unfound.
    hash.addData(QByteArrayView("\n", 1));
    hash.addData(login.toUtf8());
    return QDir(m_folder).filePath(QString::fromLatin1(hash.result().toHex().left(40)));
}

QString TokenStore::filePath(const QString& tokenUrl, const QString& login) const {
    return baseName(tokenUrl, login) + QStringLiteral(".json");
}

std::optional<TokenStore::Entry> TokenStore::read(const QString& tokenUrl, const QString& login) const {
    QFile file(filePath(tokenUrl, login));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Text that is not JSON becomes an empty object without an error; with no tokens in it, it
    // ends as nullopt below.
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    // The names inside guard against a file copied over from another login.
    if (o.value(QLatin1String("token_url")).toString() != tokenUrl ||
        o.value(QLatin1String("login")).toString() != login)
        return std::nullopt;
    Entry e;
    e.refreshToken = o.value(QLatin1String("refresh_token")).toString();
    e.accessToken = o.value(QLatin1String("access_token")).toString();
    // JSON numbers are doubles, exact for whole numbers up to 2^53, far beyond any real time in
    // seconds. A missing value gives 0, long past.
    e.expiresAt = static_cast<qint64>(o.value(QLatin1String("expires_at")).toDouble());
    // One token is enough, and an expired access token is returned too: comparing expiresAt with
    // the clock is left to the caller.
    if (e.refreshToken.isEmpty() && e.accessToken.isEmpty())
        return std::nullopt;
    return e;
}

bool TokenStore::makeFolder(QString* why) const {
    const QByteArray path = QFile::encodeName(m_folder);
    if (!QDir().mkpath(m_folder)) {
        *why =
            QStringLiteral("the token folder %1 cannot be created").arg(QDir::toNativeSeparators(m_folder));
        return false;
    }
    // Only its owner may look inside, whatever made it.
    if (::chmod(path.constData(), 0700) != 0) {
        *why = systemError(QStringLiteral("cannot make private the token folder"), m_folder);
        return false;
    }
    return true;
}

bool TokenStore::write(const QString& tokenUrl, const QString& login, const Entry& entry, QString* why) {
    QString ignored;
    // A caller may pass null for the reason; from here on why can be written through without a
    // check.
    if (why == nullptr)
        why = &ignored;
    if (!makeFolder(why))
        return false;
    QJsonObject o;
    o.insert(QLatin1String("token_url"), tokenUrl);
    o.insert(QLatin1String("login"), login);
    o.insert(QLatin1String("refresh_token"), entry.refreshToken);
    o.insert(QLatin1String("access_token"), entry.accessToken);
    o.insert(QLatin1String("expires_at"), static_cast<double>(entry.expiresAt));
    const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';

    const QString target = filePath(tokenUrl, login);
    const QString temporary = baseName(tokenUrl, login) + QStringLiteral(".tmp");
    const QByteArray tmpName = QFile::encodeName(temporary);
    // A temporary left by a run that died is replaced; the lock keeps two writers apart.
    ::unlink(tmpName.constData());
    // O_EXCL refuses a file or link that already has this name, and mode 0600 applies from the
    // creation on, so the tokens are at no moment readable by other users.
    const int fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *why = systemError(QStringLiteral("cannot write the token file"), temporary);
        return false;
    }
    // The data must reach the disk before the rename, or a power cut could leave the final name on
    // an empty file.
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    if (!written) {
        // close may have changed errno, and systemError reads it.
        errno = savedErrno;
        *why = systemError(QStringLiteral("cannot write the token file"), temporary);
        ::unlink(tmpName.constData());
        return false;
    }
    if (::rename(tmpName.constData(), QFile::encodeName(target).constData()) != 0) {
        *why = systemError(QStringLiteral("cannot replace the token file"), target);
        ::unlink(tmpName.constData());
        return false;
    }
    // The new name is durable only once the folder is.
    const int dir = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure to sync the folder is not reported, since readers already see the new entry.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

TokenStore::Lock::~Lock() {
    if (m_fd >= 0)
        ::close(m_fd); // closing releases the flock
}

TokenStore::Lock::Lock(Lock&& other) noexcept : m_fd(other.m_fd), m_why(std::move(other.m_why)) {
    // Just one object may own the descriptor; otherwise the destructor of the moved-from one would
    // release the lock.
    other.m_fd = -1;
}

TokenStore::Lock& TokenStore::Lock::operator=(Lock&& other) noexcept {
    if (this != &other) {
        // A lock already held here is released before the other is taken over.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        m_why = std::move(other.m_why);
        other.m_fd = -1;
    }
    return *this;
}

TokenStore::Lock TokenStore::lock(const QString& tokenUrl, const QString& login) {
    Lock lock;
    if (!makeFolder(&lock.m_why))
        return lock;
    // A file of its own, because write puts a new file in place of the .json: a lock on the old
    // one would not stop somebody who opens the new one.
    const QString path = baseName(tokenUrl, login) + QStringLiteral(".lock");
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        lock.m_why = systemError(QStringLiteral("cannot open the lock file"), path);
        return lock;
    }
    int rc = 0;
    // A signal can interrupt the wait, which then starts again. flock belongs to each open, so a
    // thread that asks twice for the same login while holding the lock waits for itself.
    while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        lock.m_why = systemError(QStringLiteral("cannot lock"), path);
        ::close(fd);
        return lock;
    }
    // Set once the lock is really taken, so on the earlier returns held() is false and why() has
    // the reason.
    lock.m_fd = fd;
    return lock;
}

} // namespace nuvro::oauth
