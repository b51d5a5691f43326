#pragma once

#include <QDateTime>

namespace nuvro {

// The local date and time. Everything that reads "now" goes through here so tests can pin it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The clock in use: the system clock unless a test installed another.
    static const Clock& current();
    // Installs a clock (nullptr restores the system clock); the caller keeps ownership.
    static void install(const Clock* clock);
};

// A clock that stands still until moved; for tests.
class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime at) : m_at(std::move(at)) {}
    QDateTime now() const override { return m_at; }
    void set(QDateTime at) { m_at = std::move(at); }

private:
    QDateTime m_at;
};

} // namespace nuvro
