#pragma once

#include <QString>
#include <QTcpServer>

namespace nuvro::oauth {

// The browser's way back: a listener on 127.0.0.1 at a free port that takes the redirect of the
// authorization server (one GET with code and state, or error), answers the browser with a short
// page and hands the code over. Blocking; needs no event loop.
class LoopbackRedirect {
public:
    struct Answer {
        enum class Kind { Code, Refused, WrongState, TimedOut };
        Kind kind = Kind::TimedOut;
        QString code;  // Code
        QString error; // Refused: the server's error name
    };

    bool listen();
    QString errorText() const { return m_server.errorString(); }
    // http://127.0.0.1:PORT/
    QString uri() const;

    // Waits up to timeoutSeconds for the redirect. Requests for anything else (a favicon) are
    // answered 404 and waiting goes on; an answer with another state ends the wait, as it may
    // be forged.
    Answer await(const QString& state, int timeoutSeconds);

private:
    QTcpServer m_server;
};

} // namespace nuvro::oauth
