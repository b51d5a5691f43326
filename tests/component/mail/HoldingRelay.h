#pragma once

#include <QString>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// A loopback TCP relay to a server that, once the server has sent holdAfter bytes in all, stops
// passing the server's bytes on until release() (or until maxHold has passed, so that a client
// that cannot call release() still ends). A download is then caught halfway through one step,
// for as long as the test wants. It runs on a thread of its own: the thread that the client
// blocks must not be needed to move the bytes.
class HoldingRelay {
public:
    HoldingRelay(quint16 serverPort, qint64 holdAfter, std::chrono::milliseconds maxHold)
        : m_serverPort(serverPort), m_holdAfter(holdAfter), m_maxHold(maxHold) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at = loopback(0);
        socklen_t size = sizeof at;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
            return;
        }
        m_port = ntohs(at.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~HoldingRelay() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        for (const Pair& p : m_pairs) {
            ::close(p.client);
            ::close(p.server);
        }
        if (m_listener >= 0) {
            ::close(m_listener);
        }
    }
    HoldingRelay(const HoldingRelay&) = delete;
    HoldingRelay& operator=(const HoldingRelay&) = delete;

    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    bool listening() const { return m_port != 0; }
    // The server's bytes are being held back now.
    bool holding() const { return m_state == State::Holding; }
    // The hold has happened and ended, by release() or by running out of time.
    bool held() const { return m_state == State::Over; }
    bool releasedInTime() const { return m_released; }
    void release() {
        if (m_state == State::Holding) {
            m_released = true;
        }
    }

private:
    enum class State { Before, Holding, Over };
    struct Pair {
        int client;
        int server;
        bool open = true;
    };

    sockaddr_in loopback(quint16 port) const {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return at;
    }

    void accept() {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in at = loopback(m_serverPort);
        if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
            ::close(client);
            if (server >= 0) {
                ::close(server);
            }
            return;
        }
        m_pairs.push_back({client, server});
    }

    // Moves what is waiting from one side to the other; false when that side has closed.
    bool pass(int from, int to, bool fromServer) {
        char buffer[16384];
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t n = ::write(to, buffer + sent, static_cast<size_t>(got - sent));
            if (n <= 0) {
                return false;
            }
            sent += n;
        }
        if (fromServer && (m_fromServer += got) >= m_holdAfter && m_state == State::Before) {
            m_state = State::Holding;
            m_holdStarted = std::chrono::steady_clock::now();
        }
        return true;
    }

    void run() {
        while (!m_stop) {
            if (m_state == State::Holding &&
                (m_released || std::chrono::steady_clock::now() - m_holdStarted >= m_maxHold)) {
                m_state = State::Over;
            }
            const bool holdBack = m_state == State::Holding;
            std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
            for (const Pair& p : m_pairs) {
                fds.push_back({p.open ? p.client : -1, POLLIN, 0});
                fds.push_back({p.open && !holdBack ? p.server : -1, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 20) <= 0) {
                continue;
            }
            for (size_t i = 0; i < m_pairs.size(); ++i) {
                Pair& p = m_pairs[i];
                const short fromClient = fds[1 + 2 * i].revents;
                const short fromServer = fds[2 + 2 * i].revents;
                if ((fromClient & (POLLIN | POLLHUP | POLLERR)) && !pass(p.client, p.server, false)) {
                    p.open = false;
                } else if ((fromServer & (POLLIN | POLLHUP | POLLERR)) && !pass(p.server, p.client, true)) {
                    p.open = false;
                }
                if (!p.open) {
                    ::shutdown(p.client, SHUT_RDWR);
                    ::shutdown(p.server, SHUT_RDWR);
                }
            }
            if (fds[0].revents & POLLIN) {
                accept();
            }
        }
    }

    quint16 m_serverPort;
    qint64 m_holdAfter;
    std::chrono::milliseconds m_maxHold;
    int m_listener = -1;
    quint16 m_port = 0;
    std::vector<Pair> m_pairs;
    qint64 m_fromServer = 0;
    std::chrono::steady_clock::time_point m_holdStarted;
    std::atomic<State> m_state = State::Before;
    std::atomic<bool> m_released = false;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};
