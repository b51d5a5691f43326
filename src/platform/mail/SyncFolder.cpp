#include "platform/mail/MailMessage.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace nuvro::mailcore {

namespace {

bool fail(QString* error, const QString& what) {
    if (error != nullptr)
        *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// Opens the folder, runs step on it and closes it again; the reason of a failure in *error.
template <typename Step> bool withFolder(const QString& folder, QString* error, Step step) {
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return fail(error, QStringLiteral("Cannot open the folder %1").arg(folder));
    const bool ok = step(dir);
    const int saved = errno;
    ::close(dir);
    errno = saved;
    return ok ? true : fail(error, QStringLiteral("Cannot make the folder %1 durable").arg(folder));
}

} // namespace

bool syncFolder(const QString& folder, QString* error) {
    return withFolder(folder, error, [&folder](int dir) {
#if defined(__linux__)
        Q_UNUSED(folder);
        // One call flushes every file written on that file system, however many there are.
        return ::syncfs(dir) == 0 && ::fsync(dir) == 0;
#else
        bool ok = true;
        for (const QString& name : QDir(folder).entryList(QDir::Files)) {
            const int fd =
                ::open(QFile::encodeName(QDir(folder).filePath(name)).constData(), O_RDONLY | O_CLOEXEC);
            ok = fd >= 0 && ::fsync(fd) == 0 && ok;
            if (fd >= 0)
                ::close(fd);
        }
        return ::fsync(dir) == 0 && ok;
#endif
    });
}

bool syncFolderNames(const QString& folder, QString* error) {
    return withFolder(folder, error, [](int dir) { return ::fsync(dir) == 0; });
}

} // namespace nuvro::mailcore
