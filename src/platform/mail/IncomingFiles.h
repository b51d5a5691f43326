#pragma once

#include "platform/mail/ArrivingFile.h"

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace nuvro::mailcore {

// The files that the messages of one fetch are written to as they arrive, one file per message
// under a temporary name in one folder. The first failure is kept with the system's reason.
class IncomingFiles {
public:
    // Told of each file as it is created, with what its reader may follow as it is written.
    using Opened = std::function<void(qsizetype index, const QString& path, std::shared_ptr<ArrivingFile>)>;

    IncomingFiles(QString folder, Opened opened) : m_folder(std::move(folder)), m_opened(std::move(opened)) {}
    ~IncomingFiles(); // abandons a file left unfinished
    IncomingFiles(const IncomingFiles&) = delete;
    IncomingFiles& operator=(const IncomingFiles&) = delete;

    // Appends a piece of message `index`'s bytes (a new index starts a new file). false on failure.
    bool write(qsizetype index, QByteArrayView piece);
    // Closes message `index`'s file (created empty when no byte came) and gives its path, or an
    // empty text on failure.
    QString finish(qsizetype index);
    // Removes every file written, for a fetch that failed (its readers stop waiting).
    void removeAll();
    QString error() const { return m_error; }

private:
    bool open(qsizetype index);
    bool fail(const QString& doing);
    bool writePending();
    void startWriteBack(bool all);

    QString m_folder;
    Opened m_opened;
    std::unique_ptr<QFile> m_file;
    std::shared_ptr<ArrivingFile> m_arriving; // of the open file
    qsizetype m_index = -1;
    QByteArray m_pending;   // pieces not yet written: the network brings them a few KB at a time
    qint64 m_size = 0;      // of the open file, so far
    qint64 m_flushedTo = 0; // where its write-back was last started
    QStringList m_written;
    QString m_error;
};

} // namespace nuvro::mailcore
