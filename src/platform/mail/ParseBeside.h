#pragma once

#include "platform/mail/ArrivingFile.h"
#include "platform/mail/MailMessage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace nuvro::mailcore {

// The messages of one fetch, each parsed from its file on a thread of its own as its bytes
// arrive, so that the download waits for the network or the parsing, whichever is slower, not for
// both one after the other.
class ParseBeside {
public:
    explicit ParseBeside(qsizetype count);
    ~ParseBeside(); // as discard()
    ParseBeside(const ParseBeside&) = delete;
    ParseBeside& operator=(const ParseBeside&) = delete;

    // Message `index` (0-based, fewer than count) is arriving in the file at path; the parse
    // follows it as it is written.
    void add(qsizetype index, const QString& path, const QByteArray& serverId,
             std::shared_ptr<ArrivingFile> arriving);
    // Waits for every message added (each must become whole) and gives them parsed, in the
    // order of their indexes.
    QList<MailMessage> take();
    // Drops what is not parsed yet and ends the parse under way (its file is abandoned), for a
    // fetch that failed.
    void discard();

private:
    struct Arrived {
        qsizetype index;
        QString path;
        QByteArray serverId;
        std::shared_ptr<ArrivingFile> arriving;
    };
    void run();
    void stop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Arrived> m_arrived;
    std::vector<std::shared_ptr<ArrivingFile>> m_files; // every file added
    bool m_closed = false;
    std::vector<std::optional<MailMessage>> m_parsed; // written by the thread until it ends
    std::thread m_thread;
};

} // namespace nuvro::mailcore
