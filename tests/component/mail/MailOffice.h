#pragma once

#include "MailTestServers.h"
#include "common/Globals.h"
#include "common/MessageBox.h"
#include "mail/MailProgressWindow.h"
#include "platform/dataaccess/NuvroJumper.h"
#include "popups/PopupFrame.h"
#include "popups/PopupWindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

struct ShownBox {
    QString text;
    nuvro::MessageIcon icon;
};

// Counts how often a window was shown.
class ShowCounter : public QObject {
public:
    int shows = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            ++shows;
        }
        return false;
    }
};

// An office of its own for each test: program folder, settings file, embedded database, shared
// folder, the test mail servers' CA trusted; message boxes recorded instead of shown.
class MailOffice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        if (needsServers()) {
            const QString failure = servers.start(withOAuth());
            ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        }
        QFile ini(QDir(m_dir.path()).filePath(QStringLiteral("OrvNuvroJumper.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(databaseSettings());
        ini.write("[Folders]\nDirShared=shared\n");
        ini.write("[Mail]\nCAFile=" + servers.value(QStringLiteral("CA_FILE")).toUtf8() + "\n");
        ini.write(mailSettings());
        ini.close();
        qputenv("ORV_NUVRO_JUMPER_INI", ini.fileName().toUtf8());

        nuvro::Globals& g = nuvro::globals();
        g.gJumper.reset();
        g.gDirAppPath = m_dir.path(); // no killer there: closing a send window ends nothing
        g.gUserName.clear();
        g.gDirShared.clear();
        nuvro::popups::gPopupCount = 0;
        const auto recordBox = [this](const QString& text, nuvro::MessageIcon icon) {
            boxes.push_back({text, icon});
        };
        nuvro::setMessageBoxHandler(recordBox);

        db = std::make_unique<nuvro::data::NuvroJumper>(m_dir.path());
        db->Init(true);
        ASSERT_FALSE(db->SilentDataConnectError()) << db->ConnectErrorText().toStdString();
    }

    void TearDown() override {
        nuvro::setMessageBoxHandler({});
        db.reset();
        nuvro::globals().gJumper.reset();
        qunsetenv("ORV_NUVRO_JUMPER_INI");
    }

    virtual bool needsServers() const { return true; }
    // The servers also take OAuth 2.0 tokens of their authorization server.
    virtual bool withOAuth() const { return false; }
    // The [Database] section of the settings file: the embedded database unless told otherwise.
    virtual QByteArray databaseSettings() const { return "[Database]\nDatabase=office.db\n"; }
    // More lines for the [Mail] section of the settings file.
    virtual QByteArray mailSettings() const { return {}; }

    QString sharedDir() const {
        return QDir(m_dir.path()).filePath(QStringLiteral("shared")) + QDir::separator();
    }
    QString folder() const { return m_dir.path(); }

    struct Account {
        QString address;
        QString og;
        QString pop3;
        QString login;
        QString password;
        QString port;
        QString ssl;
    };

    // An office user with one or more mail accounts, in this order.
    void addUser(const QString& owner, const std::vector<Account>& accounts) {
        QSqlQuery q(db->database());
        q.prepare(QStringLiteral("INSERT INTO tblBankOwner (OwenrName) VALUES (?)"));
        q.addBindValue(owner);
        ASSERT_TRUE(q.exec());
        const QVariant oid = q.lastInsertId();
        for (const Account& a : accounts) {
            QSqlQuery e(db->database());
            e.prepare(QStringLiteral("INSERT INTO tblBankOwnerEmail (Oid, EmailAddress, EmailOG, EmailPOP3, "
                                     "EmailLogin, EmailPws, OGPort, OGSSL) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
            for (const QVariant& v :
                 {oid, nullable(a.address), nullable(a.og), nullable(a.pop3), nullable(a.login),
                  nullable(a.password), nullable(a.port), nullable(a.ssl)}) {
                e.addBindValue(v);
            }
            ASSERT_TRUE(e.exec());
        }
    }

    // A POP3 account of one of the test servers' users.
    Account popAccount(const QString& user) const {
        return {MailTestServers::address(user),  QString(), servers.pop3Host(), user,
                MailTestServers::password(user), QString(), QString()};
    }

    // An SMTP account of a test user: STARTTLS on the port that requires it.
    Account smtpAccount(const QString& user) const {
        return {MailTestServers::address(user),
                QStringLiteral("127.0.0.1"),
                QString(),
                user,
                MailTestServers::password(user),
                servers.value(QStringLiteral("SMTP_STARTTLS_PORT")),
                QStringLiteral("1")};
    }

    std::vector<QVariantMap> storedMessages() const {
        std::vector<QVariantMap> rows;
        QSqlQuery q(db->database());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM tblCaseActEmails ORDER BY msgID")));
        while (q.next()) {
            QVariantMap row;
            for (int i = 0; i < q.record().count(); ++i) {
                row.insert(q.record().fieldName(i), q.value(i));
            }
            rows.push_back(row);
        }
        return rows;
    }

    // The newest window of this kind that a verb opened.
    template <class Window> static Window* newestWindow() {
        const auto windows = nuvro::popups::PopupWindow::windows();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (auto* w = qobject_cast<Window*>(*it)) {
                return w;
            }
        }
        return nullptr;
    }

    // Runs the event loop until the window has done its work and gone. It waits for events
    // rather than spin: the work runs on a thread of its own and needs the other core.
    static bool runUntilDone(nuvro::mail::MailProgressWindow* w, int timeoutMs = 60000) {
        QDeadlineTimer deadline(timeoutMs);
        QEventLoop loop;
        QTimer poll;
        bool done = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const auto& f = w->frame();
            done = w->mStarted() && !w->working() && !f.visible() && !f.timer1Enabled() && !f.timer2Enabled();
            if (done || deadline.hasExpired()) {
                loop.quit();
            }
        });
        poll.start(5);
        loop.exec();
        return done;
    }

    static QByteArray readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    MailTestServers servers;
    std::unique_ptr<nuvro::data::NuvroJumper> db;
    std::vector<ShownBox> boxes;

private:
    static QVariant nullable(const QString& s) { return s.isNull() ? QVariant() : QVariant(s); }
    QTemporaryDir m_dir;
};
