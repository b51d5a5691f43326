#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace nuvro::oauth {

// The tokens of each login: one file per token URL and login in a private folder (0700), each
// file 0600 and replaced atomically, named by a hash so that no login or URL text becomes a path.
// Nothing of a token ever goes into an error text.
class TokenStore {
public:
    struct Entry {
        QString refreshToken;
        QString accessToken;
        qint64 expiresAt = 0; // unix seconds
    };

    explicit TokenStore(QString folder = defaultFolder());

    // $XDG_STATE_HOME/NuvroAlerts/oauth2 (XDG default ~/.local/state).
    static QString defaultFolder();

    const QString& folder() const { return m_folder; }
    // The file that holds (or would hold) the entry of this token URL and login.
    QString filePath(const QString& tokenUrl, const QString& login) const;

    // Nothing stored, or a file that cannot be read or makes no sense: nullopt.
    std::optional<Entry> read(const QString& tokenUrl, const QString& login) const;
    // Writes the entry in place of the old one (a reader sees either whole); false with the reason.
    bool write(const QString& tokenUrl, const QString& login, const Entry& entry, QString* why);

    // An exclusive lock on a file beside the token file, held while the object lives. Two
    // processes (or two TokenStore objects) refreshing the same login serialise here; the second
    // re-reads the entry after it has the lock.
    class Lock {
    public:
        Lock() = default;
        ~Lock();
        Lock(Lock&& other) noexcept;
        Lock& operator=(Lock&& other) noexcept;
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

        bool held() const { return m_fd >= 0; }
        const QString& why() const { return m_why; } // when not held

    private:
        friend class TokenStore;
        int m_fd = -1;
        QString m_why;
    };
    // Waits for the lock; a lock that cannot be taken (folder not writable) is returned not held.
    Lock lock(const QString& tokenUrl, const QString& login);

private:
    bool makeFolder(QString* why) const;
    QString baseName(const QString& tokenUrl, const QString& login) const;

    QString m_folder;
};

} // namespace nuvro::oauth
