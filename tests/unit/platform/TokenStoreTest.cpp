/*
 * Writes sign-in entries through TokenStore into a temporary directory, then checks them by
 * reading back and by looking at the files themselves: modes, names and leftovers. Entries are
 * keyed by token URL and login, and a fresh store on the same folder must see what an earlier one
 * wrote. On failure, reads yield nothing, while writes and locks report a reason. The last test
 * checks how the default folder is chosen.
 */
#include "platform/oauth/TokenStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace nuvro::oauth;

namespace {

const QString kUrl = QStringLiteral("https://login.example.test/oauth2/token");
const QString kLogin = QStringLiteral("alice@example.test");

mode_t modeOf(const QString& path) {
    struct stat st = {};
    // A failed stat gives 0, which differs from the modes expected below, so a missing file fails
    // the check.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // The mask drops the file type bits but keeps setuid, setgid and sticky, so a stray one of
    // those shows up too.
    return st.st_mode & 07777;
}

class TokenStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Two levels deep and not created here, so the first write has to make both directories.
    QString folder() const { return dir.filePath(QStringLiteral("state/oauth2")); }

    QTemporaryDir dir;
};

TEST_F(TokenStoreTest, KeepsEachLoginPrivateAndReplacesItWhole) {
    TokenStore store(folder());
    const TokenStore::Entry first{QStringLiteral("refresh-1"), QStringLiteral("access-1"), 1700000000};
    QString why;
    ASSERT_TRUE(store.write(kUrl, kLogin, first, &why)) << why.toStdString();
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(store.filePath(kUrl, kLogin)), 0600u);

    const TokenStore::Entry second{QStringLiteral("refresh-2"), QString(2000, u'a'), 1700003600};
    ASSERT_TRUE(store.write(kUrl, kLogin, second, &why)) << why.toStdString();
    // A second store object does the read, so the values must come from disk and not from the
    // first object's memory.
    const std::optional<TokenStore::Entry> back = TokenStore(folder()).read(kUrl, kLogin);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->refreshToken, second.refreshToken);
    EXPECT_EQ(back->accessToken, second.accessToken);
    EXPECT_EQ(back->expiresAt, second.expiresAt);

    // One file per token URL and login, named by neither, and no temporary left behind.
    ASSERT_TRUE(store.write(QStringLiteral("https://other.example.test/token"), kLogin, first, &why));
    const QStringList files = QDir(folder()).entryList(QDir::Files);
    EXPECT_EQ(files.filter(QStringLiteral(".json")).size(), 2) << files.join(u' ').toStdString();
    EXPECT_TRUE(files.filter(QStringLiteral(".tmp")).isEmpty()) << files.join(u' ').toStdString();
    for (const QString& name : files)
        EXPECT_FALSE(name.contains(QStringLiteral("alice")) || name.contains(QStringLiteral("example")))
            << name.toStdString();
    EXPECT_EQ(
        TokenStore(folder()).read(QStringLiteral("https://other.example.test/token"), kLogin)->refreshToken,
        "refresh-1");
}

TEST_F(TokenStoreTest, MakesAnOpenFolderPrivateBeforeWriting) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Set explicitly because the mode mkpath gives depends on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    QString why;
    ASSERT_TRUE(
        TokenStore(folder()).write(kUrl, kLogin, {QStringLiteral("r"), QStringLiteral("a"), 1}, &why));
    EXPECT_EQ(modeOf(folder()), 0700u);
}

TEST_F(TokenStoreTest, ReadsNothingFromAMissingForeignOrDamagedFile) {
    TokenStore store(folder());
    // Also shows that Alice has no file yet, which the copy below needs because QFile::copy
    // refuses to overwrite.
    EXPECT_FALSE(store.read(kUrl, kLogin));
    QString why;
    ASSERT_TRUE(store.write(kUrl, QStringLiteral("bob@example.test"),
                            {QStringLiteral("r"), QStringLiteral("a"), 1}, &why));
    // Bob's file copied over Alice's name is not Alice's sign-in.
    ASSERT_TRUE(
        QFile::copy(store.filePath(kUrl, QStringLiteral("bob@example.test")), store.filePath(kUrl, kLogin)));
    EXPECT_FALSE(store.read(kUrl, kLogin));
    for (const QByteArray& damaged : {QByteArray(), QByteArray("{\"refresh_tok"), QByteArray("[1,2]")}) {
        QFile f(store.filePath(kUrl, kLogin));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
        f.close();
        EXPECT_FALSE(store.read(kUrl, kLogin)) << damaged.constData();
    }
}

TEST_F(TokenStoreTest, SaysWhyItCannotWriteWithoutATokenInTheText) {
    // A file where the folder should be.
    QFile blocker(dir.filePath(QStringLiteral("state")));
    // Creates an empty file named state, so the folder cannot be made beneath it whatever rights
    // the test runs with.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TokenStore store(folder());
    QString why;
    EXPECT_FALSE(store.write(kUrl, kLogin,
                             {QStringLiteral("refresh-secret"), QStringLiteral("access-secret"), 1}, &why));
    EXPECT_FALSE(why.isEmpty());
    // Both tokens contain this word, so one search covers them.
    EXPECT_FALSE(why.contains(QStringLiteral("secret")));
    const TokenStore::Lock lock = store.lock(kUrl, kLogin);
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(lock.why().isEmpty());
}

TEST_F(TokenStoreTest, DefaultFolderFollowsXdgStateHome) {
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/srv/state");
    EXPECT_EQ(TokenStore::defaultFolder(), "/srv/state/NuvroAlerts/oauth2");
    qputenv("XDG_STATE_HOME", "relative/state"); // ignored, as the XDG rules ask
    EXPECT_EQ(TokenStore::defaultFolder(), QDir::homePath() + "/.local/state/NuvroAlerts/oauth2");
    // A null value means the variable was unset, which differs from set but empty. The environment
    // is shared by the whole process, so the exact state is put back for later tests.
    if (saved.isNull())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", saved);
}

} // namespace
