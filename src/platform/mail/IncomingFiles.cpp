#include "platform/mail/IncomingFiles.h"

#include <QDir>
#include <QUuid>
#include <utility>

#if defined(__linux__)
#include <fcntl.h>
#endif

namespace nuvro::mailcore {

namespace {

// Pieces are gathered to this size before they are written, so a large message costs a few
// hundred writes rather than thousands.
constexpr qsizetype kWriteSize = 128 * 1024;

} // namespace

bool IncomingFiles::fail(const QString& doing) {
    // QFile's text is the system's own ("No space left on device").
    m_error = doing + QStringLiteral(": ") + (m_file ? m_file->errorString() : QString());
    return false;
}

IncomingFiles::~IncomingFiles() {
    if (m_arriving)
        m_arriving->abandon();
}

bool IncomingFiles::open(qsizetype index) {
    if (m_file && m_index == index)
        return true;
    if (m_arriving)
        m_arriving->abandon(); // a file left unfinished is never completed
    m_file = std::make_unique<QFile>(QDir(m_folder).filePath(
        QStringLiteral("incoming-") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp")));
    m_index = index;
    m_pending.resize(0);
    m_size = 0;
    m_flushedTo = 0;
    m_written.append(m_file->fileName());
    // Unbuffered: the pieces are gathered here, and a full disk shows at the write that met it.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return fail(QStringLiteral("Cannot create %1").arg(m_file->fileName()));
    m_arriving = std::make_shared<ArrivingFile>();
    if (m_opened)
        m_opened(index, m_file->fileName(), m_arriving);
    return true;
}

bool IncomingFiles::write(qsizetype index, QByteArrayView piece) {
    if (!open(index))
        return false;
    if (m_pending.capacity() < kWriteSize)
        m_pending.reserve(kWriteSize);
    m_pending.append(piece);
    return m_pending.size() < kWriteSize || writePending();
}

bool IncomingFiles::writePending() {
    // A full disk first shows as a short write; writing the rest then gives the system's reason.
    for (qsizetype done = 0; done < m_pending.size();) {
        const qint64 n = m_file->write(m_pending.constData() + done, m_pending.size() - done);
        if (n <= 0)
            return fail(QStringLiteral("Cannot write %1").arg(m_file->fileName()));
        done += n;
    }
    m_size += m_pending.size();
    m_pending.resize(0); // keeps its room for the next pieces
    m_arriving->grew(m_size);
    startWriteBack(false);
    return true;
}

// The files are made durable before the rows that name them are committed. Handing what has
// arrived to the disk as the download goes on leaves that final flush little to wait for.
void IncomingFiles::startWriteBack(bool all) {
#if defined(__linux__)
    constexpr qint64 kStep = 4 * 1024 * 1024;
    if (m_size - m_flushedTo >= kStep || (all && m_size > m_flushedTo)) {
        // Only starts the writing; a failure here shows again at the flush.
        ::sync_file_range(m_file->handle(), m_flushedTo, m_size - m_flushedTo, SYNC_FILE_RANGE_WRITE);
        m_flushedTo = m_size;
    }
#else
    Q_UNUSED(all);
#endif
}

QString IncomingFiles::finish(qsizetype index) {
    if (!open(index))
        return {};
    const QString path = m_file->fileName();
    if (!writePending())
        return {};
    startWriteBack(true);
    m_file->close();
    if (m_file->error() != QFileDevice::NoError) {
        fail(QStringLiteral("Cannot write %1").arg(path));
        return {};
    }
    m_file.reset();
    std::exchange(m_arriving, nullptr)->whole();
    return path;
}

void IncomingFiles::removeAll() {
    if (m_arriving)
        std::exchange(m_arriving, nullptr)->abandon();
    m_file.reset();
    for (const QString& path : std::as_const(m_written))
        QFile::remove(path);
    m_written.clear();
}

} // namespace nuvro::mailcore
