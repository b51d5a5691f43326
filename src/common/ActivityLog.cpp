#include "common/ActivityLog.h"

#include "platform/codepage/Codepage.h"
#include "platform/error/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace nuvro {

namespace {

[[noreturn]] void fail(const QString& path, const QString& reason) {
    throw Error(
        kLogAccessError, QStringLiteral("WriteLog"),
        QStringLiteral("cannot write the activity log %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

QString lastErrorText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// O_APPEND puts every write at the current end; the advisory lock keeps a line whole even when
// the kernel splits a long write, as long as every run takes the lock.
void appendWhole(const QString& path, const QByteArray& line) {
    const QByteArray native = QFile::encodeName(path);
    int fd = -1;
    do {
        fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        fail(path, lastErrorText());
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); } // closing also drops the lock
    } closer{fd};

    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            fail(path, lastErrorText());
        }
    }
    const char* data = line.constData();
    size_t left = static_cast<size_t>(line.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(path, lastErrorText());
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
}

} // namespace

QString activityLogPath(const QString& programDir) {
    const QString dir = programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir;
    return QDir(dir).filePath(QStringLiteral("AlertLog.txt"));
}

void WriteLog(const QString& text, const QString& programDir) {
    appendWhole(activityLogPath(programDir), codepage::toAnsi(text) + QByteArrayLiteral("\r\n"));
}

} // namespace nuvro
