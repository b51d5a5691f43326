#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringList>
#include <memory>

namespace nuvro::mailcore {

// The files that the messages of one fetch are written to as they arrive, one file per message
// under a temporary name in one folder. The first failure is kept with the system's reason.
class IncomingFiles {
public:
    explicit IncomingFiles(QString folder) : m_folder(std::move(folder)) {}

    // Appends a piece of message `index`'s bytes (a new index starts a new file). false on failure.
    bool write(qsizetype index, QByteArrayView piece);
    // Closes message `index`'s file (created empty when no byte came) and gives its path, or an
    // empty text on failure.
    QString finish(qsizetype index);
    // Removes every file written, for a fetch that failed.
    void removeAll();
    QString error() const { return m_error; }

private:
    bool open(qsizetype index);
    bool fail(const QString& doing);
    void startWriteBack(bool all);

    QString m_folder;
    std::unique_ptr<QFile> m_file;
    qsizetype m_index = -1;
    qint64 m_size = 0;      // of the open file, so far
    qint64 m_flushedTo = 0; // where its write-back was last started
    QStringList m_written;
    QString m_error;
};

} // namespace nuvro::mailcore
