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
        QString explanation; // why it failed, in plain words; never a password
    };

    explicit CurlEasy(const Settings& settings);
    ~CurlEasy();
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    // POP3: connects and logs in (the greeting, STLS as the endpoint asks, the login), then leaves
    // the connection to sendRaw and receiveRaw, so that commands can be pipelined.
    Result connectOnly();
    // Sends every byte on the connection connectOnly opened; false with the reason when it could not.
    bool sendRaw(const QByteArray& bytes, QString* why);
    // Reads what has arrived, waiting for something: the count, 0 when the server closed the
    // connection, -1 when reading failed or the server stayed silent too long (the reason in *why).
    qint64 receiveRaw(char* into, qint64 room, QString* why);
    // SMTP: sends the message; progress sees (bytes sent, bytes in all) and returns false to cancel.
    Result send(const QString& from, const QStringList& recipients, const QByteArray& message,
                const std::function<bool(qint64, qint64)>& progress);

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
    bool waitFor(short events, QString* why);

    QByteArray m_upload;
    qsizetype m_uploaded = 0;
    std::function<bool(qint64, qint64)> m_uploadProgress;
};

} // namespace nuvro::mailcore
