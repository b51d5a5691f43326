#pragma once

#include "platform/mail/MailEndpoints.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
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
        // An OAuth 2.0 access token: the login is SASL OAUTHBEARER or XOAUTH2 with it (the first
        // the server offers), never the password, and without an initial response so that a
        // token of any length fits.
        QString bearer;
        QString caFile; // added to the system's CA store
        QStringList connectTo;
        const char* protocols = "";
        // A server that sends nothing for stallSeconds is taken as gone. Beyond that, a session
        // may keep this side waiting for stallSeconds plus one second for every
        // minBytesPerSecond it moved, so one that trickles a byte at a time ends as well.
        int stallSeconds = 60;
        qint64 minBytesPerSecond = 1024;
        // Once connected, TLS takes whatever has arrived in one read. Only for a connection read
        // through receiveRaw: libcurl's own reading waits on the socket for bytes TLS already holds.
        bool readAhead = false;
    };

    struct Result {
        bool ok = false;
        CURLcode code = CURLE_OK;
        QString explanation; // why it failed, in plain words; never a password
    };

    explicit CurlEasy(const Settings& settings);
    ~CurlEasy();
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    // POP3: connects (the greeting, STLS as the endpoint asks, and the login when the settings
    // name a user), then leaves the connection to sendRaw and receiveRaw, so that commands can be
    // pipelined.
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
    // How long this side may still wait for the server, by the rule of Settings; may be negative.
    std::chrono::milliseconds budgetLeft() const;
    QString tooSlow() const;
    QString stalled() const;
    QString unfinishedGreeting() const;

    // Time spent waiting for the server and bytes moved, over the whole session.
    std::chrono::steady_clock::duration m_waited{};
    qint64 m_moved = 0;
    // Inside perform(): when it started, the bytes it had moved when progress was last seen, and when.
    std::chrono::steady_clock::time_point m_performStart;
    std::chrono::steady_clock::time_point m_lastMove;
    qint64 m_performMoved = 0;
    QString m_abortReason;     // set when the deadline, not the caller, ended a transfer
    bool m_connecting = false; // inside connectOnly()
    void* m_tls = nullptr;     // the TLS session (an OpenSSL SSL) once connected, with readAhead

    QByteArray m_upload;
    qsizetype m_uploaded = 0;
    std::function<bool(qint64, qint64)> m_uploadProgress;
};

} // namespace nuvro::mailcore
