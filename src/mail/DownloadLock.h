#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace nuvro::mail {

// One download per office user at a time, across processes: a lock file in the folder of the
// stored messages, named by the user. A run that finds it held leaves the mailbox to the run that
// holds it. The lock of a run that was killed is taken over (its process is gone).
class DownloadLock {
public:
    // Takes the lock for the user, without waiting.
    DownloadLock(const QString& emlFolder, const QString& userName);
    bool held() const { return m_held; }
    // Why the lock could not be taken, when not because another run holds it.
    QString error() const { return m_error; }

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
    QString m_error;
};

} // namespace nuvro::mail
