/*
 * Checks how the program's settings are found, read, completed with defaults and refused. Each
 * test writes an ini file into its own temporary folder, loads the settings with a folder as the
 * program's folder, and compares the fields or the error text. The file may also be named by an
 * environment variable, which belongs to the whole process, so the fixture clears it before and
 * after each test. The last test goes one layer down and checks the ini parser alone, whose rules
 * for comments and quotes the others rely on.
 */
#include "platform/dataaccess/Settings.h"

#include "platform/dataaccess/IniFile.h"
#include "platform/error/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>

using namespace nuvro;
using namespace nuvro::data;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // A variable inherited from the shell would take precedence over the files the tests write, so
    // it is removed first. If the folder could not be made, the ASSERT keeps the test body from
    // running.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qunsetenv("ORV_NUVRO_JUMPER_INI");
    }
    void TearDown() override { qunsetenv("ORV_NUVRO_JUMPER_INI"); }

    // Gives a path with forward slashes; expectations for the folder settings convert it, because
    // those are stored with native separators.
    QString at(const QString& relative) const { return QDir(dir.path()).filePath(relative); }

    // Creates missing parent folders and replaces a file already there, so a test can write the
    // same name repeatedly without old keys surviving. The ASSERT leaves just this helper; the
    // calling test carries on.
    void write(const QString& relative, const QByteArray& text) const {
        QDir().mkpath(QFileInfo(at(relative)).absolutePath());
        QFile f(at(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // Returns the error's description, or an empty string when loading succeeds. An expectation
    // that the text contains something therefore also fails if no error was thrown.
    QString loadError() const {
        try {
            Settings::load(dir.path());
        } catch (const Error& e) {
            return e.description();
        }
        return {};
    }

    QTemporaryDir dir;
};

TEST_F(SettingsTest, WithoutAFileTheEmbeddedDefaultApplies) {
    const Settings s = Settings::load(dir.path());
    EXPECT_EQ(s.driver, "sqlite");
    // Without a file, the relative default is resolved against the program's folder.
    EXPECT_EQ(s.database, at("office.db"));
    EXPECT_EQ(s.dialect, Dialect::SQLite);
    EXPECT_FALSE(s.IsSQLDB);
    EXPECT_EQ(s.DirAppPath, QDir::toNativeSeparators(dir.path()));
    EXPECT_EQ(s.DirShared, QDir::toNativeSeparators(at("shared")) + QDir::separator());
    EXPECT_TRUE(s.openEventCommand.isEmpty());
    // An empty path is how a caller can tell that no settings file was used.
    EXPECT_TRUE(s.iniPath.isEmpty());
    EXPECT_TRUE(s.mailAllowPlainLogin.isEmpty());
    EXPECT_EQ(s.mailTimeoutSeconds, 60);
    EXPECT_EQ(s.mailMinBytesPerSecond, 1024);
}

TEST_F(SettingsTest, MailServerSettings) {
    write("OrvNuvroJumper.ini",
          "[Mail]\n"
          "AllowPlainLogin= mail.office.lan ,10.0.0.5,, ; hosts of the office's own network\n"
          "TimeoutSeconds=5\n"
          "MinBytesPerSecond=100\n");
    const Settings s = Settings::load(dir.path());
    EXPECT_EQ(s.mailAllowPlainLogin, QStringList({"mail.office.lan", "10.0.0.5"}));
    EXPECT_EQ(s.mailTimeoutSeconds, 5);
    EXPECT_EQ(s.mailMinBytesPerSecond, 100);
}

// Lines end in CRLF here, so a carriage return left on a value would break the comparisons.
TEST_F(SettingsTest, ProgramFolderFileWithInlineCommentsAsDocumented) {
    write("OrvNuvroJumper.ini", "; the office database\r\n"
                                "[Database]\r\n"
                                "Driver=sqlite            ; sqlite (default) or odbc\r\n"
                                "Database=data/office.db  ; relative to this file\r\n"
                                "Dialect=SQLServer        ; SQLite (default), SQLServer or Access\r\n"
                                "[Folders]\r\n"
                                "DirAppPath=              ; default: the program's folder\r\n"
                                "DirShared=/srv/office    ; always ends with a separator\r\n"
                                "[Host]\r\n"
                                "OpenEventCommand=\"/opt/office/open case\" --act\r\n");
    const Settings s = Settings::load(dir.path());
    EXPECT_EQ(s.database, at("data/office.db"));
    EXPECT_TRUE(s.IsSQLDB);
    // The key is present, but nothing is left once its comment is removed, and an empty value
    // counts as not set.
    EXPECT_EQ(s.DirAppPath, QDir::toNativeSeparators(dir.path()));
    // The file gives no trailing separator; it is added on loading, so code may append a file name
    // directly.
    EXPECT_EQ(s.DirShared, QDir::toNativeSeparators("/srv/office/"));
    // Quotes are removed only when they enclose the whole value. Here --act follows the closing
    // quote, so they stay and still mark the path with a space as one argument.
    EXPECT_EQ(s.openEventCommand, "\"/opt/office/open case\" --act");
    EXPECT_EQ(s.iniPath, at("OrvNuvroJumper.ini"));
}

TEST_F(SettingsTest, EnvironmentNamesTheFileAndRelativePathsFollowIt) {
    write("program/OrvNuvroJumper.ini", "[Database]\nDatabase=ignored.db\n");
    // Section and key names differ in case from the other tests on purpose: lookups ignore it.
    write("elsewhere/office.ini",
          "[database]\ndatabase = ../db/office.db\n[FOLDERS]\nDirShared=shared-here\n");
    qputenv("ORV_NUVRO_JUMPER_INI", at("elsewhere/office.ini").toUtf8());
    const Settings s = Settings::load(at("program"));
    // Relative paths start at the settings file's folder, not the program's: ../db/office.db seen
    // from elsewhere becomes db/office.db. DirAppPath still defaults to the program's folder,
    // wherever the file lies.
    EXPECT_EQ(s.database, at("db/office.db"));
    EXPECT_EQ(s.DirShared, QDir::toNativeSeparators(at("elsewhere/shared-here")) + QDir::separator());
    EXPECT_EQ(s.DirAppPath, QDir::toNativeSeparators(at("program")));
}

// The settings file is the first found of: the variable's, the program folder's, the user's.
TEST_F(SettingsTest, SettingsFileIsLookedUpInOrder) {
    // Moves the per-user configuration folder into the temporary one, so the test neither reads
    // nor changes the real user's settings.
    qputenv("XDG_CONFIG_HOME", at("config").toUtf8());
    const QString env = at("env.ini");
    const QString program = at("program/OrvNuvroJumper.ini");
    const QString user = at("config/NuvroAlerts/OrvNuvroJumper.ini");
    const struct {
        bool env, program, user;
        // Each row takes away the winner of the row before, so the next place in the order has to
        // be found.
        QString expected;
    } cases[] = {{true, true, true, env}, {false, true, true, program}, {false, false, true, user}};
    for (const auto& c : cases) {
        QDir().mkpath(at("program"));
        for (const auto& [present, file] : {std::pair{c.env, env}, {c.program, program}, {c.user, user}}) {
            // Removed before the check, because files written for an earlier row would otherwise
            // still be there and win.
            QFile::remove(file);
            if (present) {
                write(QDir(dir.path()).relativeFilePath(file), "[Database]\nDatabase=here.db\n");
            }
        }
        if (c.env) {
            qputenv("ORV_NUVRO_JUMPER_INI", env.toUtf8());
        } else {
            qunsetenv("ORV_NUVRO_JUMPER_INI");
        }
        const Settings s = Settings::load(at("program"));
        EXPECT_EQ(s.iniPath, c.expected);
        // All three files hold the same relative name, so the resolved path proves again which
        // file was read.
        EXPECT_EQ(s.database, QFileInfo(c.expected).dir().filePath("here.db"));
    }
    // The fixture does not know this variable, so the test has to clear it itself.
    qunsetenv("XDG_CONFIG_HOME");
}

// Of these dialects just SQL Server sets the flag, Access included among those that do not. An
// empty Dialect counts as SQLite, and the name is matched without regard to case.
TEST_F(SettingsTest, DialectDecidesIsSQLDB) {
    const struct {
        const char* dialect;
        Dialect expected;
        bool isSqlDb;
    } cases[] = {{"SQLite", Dialect::SQLite, false},
                 {"", Dialect::SQLite, false},
                 {"SQLServer", Dialect::SQLServer, true},
                 {"sqlserver", Dialect::SQLServer, true},
                 {"Access", Dialect::Access, false}};
    for (const auto& c : cases) {
        // Only the first equals sign separates key from value, so the connection string keeps its
        // own. With Driver=odbc it is also not treated as a file path, and comes back unchanged.
        write("OrvNuvroJumper.ini",
              QByteArray("[Database]\nDriver=odbc\nDatabase=DSN=office;UID=a;PWD=b\nDialect=") + c.dialect +
                  "\n");
        const Settings s = Settings::load(dir.path());
        EXPECT_EQ(s.dialect, c.expected) << c.dialect;
        EXPECT_EQ(s.IsSQLDB, c.isSqlDb) << c.dialect;
        EXPECT_EQ(s.database, "DSN=office;UID=a;PWD=b")
            << "a ';' without white space before it is no comment";
    }
}

TEST_F(SettingsTest, ServerDriversReadTheirConnectionAndImplyTheirDialect) {
    // The second line shows that the password is the first line alone, without its line break.
    write("secret", "pw-from-file\nsecond line\n");
    // Needed because a newly created file is often readable by the group, and loading would then
    // refuse it.
    QFile::setPermissions(at("secret"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    write("OrvNuvroJumper.ini",
          "[Database]\nDriver=postgresql\nHost=db.office.lan\nPort=6432\nDatabase=office\n"
          "User=nuvro\nPasswordFile=secret\nOptions=sslmode=verify-full;sslrootcert=ca.pem\n"
          "LockTimeoutSeconds=3\n");
    Settings s = Settings::load(dir.path());
    EXPECT_EQ(s.dialect, Dialect::PostgreSQL);
    // The flag stays false for PostgreSQL although it is a server, so it must not be used to ask
    // whether the database is one.
    EXPECT_FALSE(s.IsSQLDB);
    EXPECT_EQ(s.host, "db.office.lan");
    EXPECT_EQ(s.port, 6432);
    // For a server driver this is the database's name and is not resolved into a path, unlike the
    // SQLite case.
    EXPECT_EQ(s.database, "office");
    EXPECT_EQ(s.user, "nuvro");
    EXPECT_EQ(s.password, "pw-from-file");
    EXPECT_EQ(s.connectOptions, "sslmode=verify-full;sslrootcert=ca.pem");
    EXPECT_EQ(s.lockTimeoutSeconds, 3);

    // Replaces the whole file, so the values expected below come from this text or from defaults,
    // not from the PostgreSQL settings above.
    write("OrvNuvroJumper.ini", "[Database]\nDriver=mariadb\nDatabase=office\nPassword=inline\n");
    s = Settings::load(dir.path());
    EXPECT_EQ(s.dialect, Dialect::MySQL);
    EXPECT_EQ(s.password, "inline");
    // The default when the key is left out, in seconds.
    EXPECT_EQ(s.lockTimeoutSeconds, 10);

    // Through ODBC a Dialect left out is the server's to name once connected.
    write("OrvNuvroJumper.ini", "[Database]\nDriver=odbc\nDatabase=DSN=office\n");
    EXPECT_FALSE(Settings::load(dir.path()).dialectGiven);
}

TEST_F(SettingsTest, APasswordFileOthersMayReadIsRefused) {
    write("secret", "pw\n");
    write("OrvNuvroJumper.ini", "[Database]\nDriver=postgresql\nDatabase=office\nPasswordFile=secret\n");
    for (const auto others : {QFileDevice::ReadGroup, QFileDevice::ReadOther}) {
        // setPermissions replaces the complete set, so each round adds exactly one extra read bit,
        // and either one alone must be enough for a refusal.
        QFile::setPermissions(at("secret"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | others);
        const QString error = loadError();
        EXPECT_TRUE(error.contains("may be read by others")) << error.toStdString();
        // The refusal must not repeat the file's content, since error texts can end up on screens
        // and in logs.
        EXPECT_FALSE(error.contains("pw\n"));
    }
}

// The README's advice: a connection string goes in double quotes, where a ";" after white space
// cannot start a comment.
TEST_F(SettingsTest, DoubleQuotesKeepAConnectionStringWhole) {
    // The first semicolon directly follows a brace and is kept even without quotes. The second has
    // a space before it, so unquoted text ends at office.db and the timeout is lost.
    const QByteArray spaced = "DRIVER={SQLite3}; Database=/srv/office/office.db ; Timeout=10000";
    const struct {
        QByteArray value;
        QString database;
    } cases[] = {
        {"\"" + spaced + "\"", spaced},
        {"\"" + spaced + "\"   ; the office database", spaced},
        {"DRIVER={SQLite3}; Database=/srv/office/office.db",
         "DRIVER={SQLite3}; Database=/srv/office/office.db"},
        {spaced, "DRIVER={SQLite3}; Database=/srv/office/office.db"}, // unquoted, " ;" starts a comment
    };
    for (const auto& c : cases) {
        write("OrvNuvroJumper.ini", "[Database]\nDriver=odbc\nDatabase=" + c.value + "\n");
        EXPECT_EQ(Settings::load(dir.path()).database, c.database) << c.value.toStdString();
    }
}

// Each row expects a fragment of the message, mostly the name of the key or the rejected value, so
// the wording around it can change freely.
TEST_F(SettingsTest, BadSettingsAreErrorsThatSayWhy) {
    const struct {
        const char* ini; // empty: the environment names a file that does not exist
        const char* says;
    } cases[] = {
        {"", "does not exist"},
        {"[Database]\nDriver=oracle\n", "Unknown Driver 'oracle'"},
        {"[Database]\nDialect=Oracle\n", "Unknown Dialect 'Oracle'"},
        {"[Database]\nDriver=odbc\n", "needs a connection string"},
        {"[Database]\nDriver=postgresql\n", "needs the database's name"},
        {"[Database]\nDriver=mariadb\nDatabase=o\nDialect=PostgreSQL\n", "Driver=mariadb speaks MySQL"},
        {"[Database]\nDriver=postgresql\nDatabase=o\nPasswordFile=none\n", "cannot be read"},
        {"[Database]\nLockTimeoutSeconds=-1\n", "LockTimeoutSeconds must be a whole number"},
        {"[Mail]\nTimeoutSeconds=0\n", "TimeoutSeconds must be a whole number from 1 up, not '0'"},
        {"[Mail]\nMinBytesPerSecond=fast\n", "MinBytesPerSecond must be a whole number"}};
    for (const auto& c : cases) {
        // A file named by the variable must exist; loading does not fall back to the program's
        // folder. Later rows need the variable cleared, or they would fail on the missing file
        // before reaching their own text.
        if (*c.ini == '\0') {
            qputenv("ORV_NUVRO_JUMPER_INI", at("missing.ini").toUtf8());
        } else {
            qunsetenv("ORV_NUVRO_JUMPER_INI");
            write("OrvNuvroJumper.ini", c.ini);
        }
        EXPECT_TRUE(loadError().contains(c.says)) << c.ini << " -> " << loadError().toStdString();
    }
}

TEST_F(SettingsTest, UnreadableFileIsAnError) {
    // Opening a folder as a file fails for any account, whereas removed permissions would not stop
    // an administrator. Something present but unreadable must not be taken for an absent file,
    // which would quietly bring in the defaults.
    ASSERT_TRUE(QDir().mkpath(at("OrvNuvroJumper.ini"))); // a folder where the file should be
    EXPECT_TRUE(loadError().contains("cannot be read")) << loadError().toStdString();
}

TEST(IniFileTest, ValuesCommentsAndQuotes) {
    // The text starts with a UTF-8 byte order mark, which must not stick to the first header, or
    // section A would not be found. Inside quotes, spaces and semicolons are kept, and a comment
    // may follow the closing quote.
    const IniFile ini = IniFile::parse(QString::fromUtf8("\xEF\xBB\xBF[A]\n"
                                                         "# comment line\n"
                                                         "plain=value with spaces  \n"
                                                         "comment = x ;y\n"
                                                         "glued=x;y\n"
                                                         "quoted=\" keeps ; all \"   ; but not this\n"
                                                         "hebrew=רונית לוי ; שם\n"
                                                         "dup=first\n"
                                                         "dup=second\n"
                                                         "[B]\n"
                                                         "plain=other section\n"));
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {{"A", "plain", "value with spaces"}, {"a", "COMMENT", "x"},        {"A", "glued", "x;y"},
                 {"A", "quoted", " keeps ; all "},    {"A", "hebrew", "רונית לוי"}, {"A", "dup", "first"},
                 {"B", "plain", "other section"},     {"A", "missing", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(ini.value(c.section, c.key).toStdString(), c.value) << c.section << "/" << c.key;
    }
}

} // namespace
