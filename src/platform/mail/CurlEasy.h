#pragma once

#include "platform/mail/MailEndpoints.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <curl/curl.h>
#include <functional>

// One libcurl easy handle for one server, kept between calls so that its connection is reused.
namespace nuvro::mailcore {

class CurlEasy {
public:
    struct Settings {
        Endpoint endpoint;
        QString user; // empty: no login
        QString password;
        QString caFile; // added to the system's CA store
        QStringList connectTo;
        const char* protocols = "";
    };

    struct Result {
        bool ok = false;
        QByteArray body;     // what the server sent for a transfer (a listing, a message)
        QString explanation; // why it failed, in plain words; never a password
    };

    explicit CurlEasy(const Settings& settings);
    ~CurlEasy();
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    // POP3: LIST (empty path) or RETR (a message number). onBytes sees each piece as it arrives and
    // returns false to cancel.
    Result request(const QString& path, const std::function<bool(qint64)>& onBytes);
    // POP3: a command answered by one status line ("NOOP", "DELE" with its number, "RSET", "QUIT").
    Result command(const QString& verb, const QString& argument = QString());
    // SMTP: sends the message; progress sees (bytes sent, bytes in all) and returns false to cancel.
    Result send(const QString& from, const QStringList& recipients, const QByteArray& message,
                const std::function<bool(qint64, qint64)>& progress);

    // When off, a lost connection is not replaced by a new one: the next call fails instead.
    void allowNewConnection(bool allow) { m_allowNewConnection = allow; }

private:
    Result perform();
    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onRead(char* data, std::size_t size, std::size_t count, void* self);
    static int onProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                          curl_off_t ulNow);
    static curl_socket_t openSocket(void* self, curlsocktype purpose, struct curl_sockaddr* address);

    Settings m_settings;
    CURL* m_curl = nullptr;
    struct curl_slist* m_connectTo = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    bool m_allowNewConnection = true;
    bool m_refusedConnection = false;

    QByteArray m_body;
    std::function<bool(qint64)> m_onBytes;
    QByteArray m_upload;
    qsizetype m_uploaded = 0;
    std::function<bool(qint64, qint64)> m_uploadProgress;
};

} // namespace nuvro::mailcore
