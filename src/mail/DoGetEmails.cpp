#include "mail/DoGetEmails.h"

#include "common/ActivityLog.h"
#include "common/CloseRecordset.h"
#include "common/ErrorReport.h"
#include "common/Globals.h"
#include "mail/AccountQueries.h"
#include "mail/DownloadLock.h"
#include "mail/EarlyConnection.h"
#include "mail/FieldText.h"
#include "mail/LoginFailureAlert.h"
#include "mail/MailSettings.h"
#include "mail/NumberedError.h"
#include "mail/StoredMessage.h"
#include "mail/StoredServerIds.h"
#include "mail/TokenSignIn.h"
#include "mail/WindowThread.h"
#include "platform/dataaccess/NuvroJumper.h"
#include "platform/error/Error.h"
#include "platform/mail/MailManager.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <utility>

namespace nuvro::mail {

namespace {

const QString kSource = QStringLiteral("NuvroAlerts");

[[noreturn]] void objectRequired() {
    throw Error(errnum::ObjectRequired, kSource, QStringLiteral("Object required"));
}

mailcore::MailManager& live(const std::unique_ptr<mailcore::MailManager>& mailman) {
    if (!mailman) {
        objectRequired();
    }
    return *mailman;
}

qint32 toInt32(const QVariant& value) {
    bool ok = false;
    const qint32 number = value.toInt(&ok);
    if (!ok) {
        throw Error(errnum::TypeMismatch, kSource, QStringLiteral("Type mismatch"));
    }
    return number;
}

// One run of the download: the user's accounts in turn, each account's waiting messages in turn.
// m_line is the number of the statement under way that the error report shows; it is set in front
// of the steps that can fail.
class Download {
public:
    Download(MailWindowHooks& window, data::NuvroJumper* db, std::unique_ptr<EarlyConnection> early)
        : m_window(window), m_db(db), m_early(std::move(early)) {}

    void run() {
        try {
            m_window.setStarted();
            if (!takeLock() || !openAccounts()) {
                return;
            }
            startMailManager();
            for (;;) {
                m_line = 116;
                if (m_accounts->Eof()) {
                    break;
                }
                if (!downloadAccount()) {
                    return;
                }
                m_line = 210;
                m_accounts->MoveNext();
            }
            m_line = 212;
            CloseRecordset(m_accounts);
            m_line = 214;
            CloseRecordset(m_messages);
        } catch (...) {
            failed(std::current_exception());
            return;
        }
        m_bundle.reset();
        m_mailman.reset();
        m_window.unload();
    }

private:
    data::NuvroJumper& jumper() const {
        if (m_db == nullptr) {
            objectRequired();
        }
        return *m_db;
    }

    // One download per user at a time; false (and the window unloaded) when another run has it.
    bool takeLock() {
        m_line = 100;
        const QString folder = emlFolder(globals().gDirShared);
        if (!QDir().mkpath(folder)) {
            throw Error(errnum::FileNotFound, kSource,
                        QStringLiteral("Cannot create the folder %1").arg(folder));
        }
        m_lock = m_early ? m_early->takeLock() : nullptr;
        if (!m_lock) {
            m_lock = std::make_unique<DownloadLock>(folder, globals().gUserName);
        }
        if (!m_lock->error().isEmpty()) {
            throw Error(errnum::FileNotFound, kSource, m_lock->error());
        }
        if (m_lock->held()) {
            return true;
        }
        m_window.unload(); // the run that holds it downloads this user's mail
        return false;
    }

    // The account rows of gUserName; false (and the window unloaded) when there is none.
    bool openAccounts() {
        m_line = 106;
        const data::Statement accountQuery =
            downloadAccountQuery(globals().gUserName, jumper().bSettings().dialect);
        m_line = 108;
        m_accounts = jumper().ExecuteNonQuery(accountQuery);
        if (!m_accounts->Eof()) {
            return true;
        }
        m_line = 232;
        CloseRecordset(m_accounts);
        m_window.unload();
        return false;
    }

    void startMailManager() {
        m_line = 112;
        m_mailman = std::make_unique<mailcore::MailManager>();
        applyMailSettings(*m_mailman, jumper().bSettings());
        followProgress();
    }

    void followProgress() {
        m_mailman->OnReadPercentDone([this](qint32 percent, qint32&) { showPercent(percent); });
    }

    void showPercent(qint32 percent) {
        try {
            m_window.percentDone(percent);
        } catch (...) {
            // The bar only shows progress; the download goes on.
        }
    }

    // The current account row (one without an incoming server is passed over); false when the
    // server refused the login, which ends the routine.
    bool downloadAccount() {
        const QString host = fieldText(*m_accounts, QStringLiteral("EmailPOP3"));
        if (host.isEmpty()) {
            return true;
        }
        if (!logIn(host)) {
            return false;
        }
        const qint16 waiting = countWaiting();
        if (waiting > 0) {
            m_account = storedMailAccount(host, fieldText(*m_accounts, QStringLiteral("EmailLogin")));
            // What an earlier run stored is not fetched again, only deleted; the window shows
            // only when there is something new.
            if (waiting > storedOnServer()) {
                showWindow();
            }
            fetchAndStore();
        }
        return true;
    }

    // The ids of this account's messages that are stored and still on the server (those no longer
    // there are forgotten); their count.
    qsizetype storedOnServer() {
        m_line = 126;
        m_stored.clear();
        m_storedBefore.clear();
        if (!m_records) {
            m_records = std::make_unique<StoredServerIds>(jumper().database(), jumper().bSettings().dialect);
        }
        if (!m_records->available()) {
            return 0;
        }
        const QSet<QByteArray> stored = m_records->load(m_account);
        m_storedBefore = stored;
        if (stored.isEmpty()) {
            return 0;
        }
        const auto onServer = live(m_mailman).GetServerIds();
        if (!onServer) {
            throw Error(errnum::DatabaseError, QStringLiteral("MailManager"), m_mailman->LastErrorText());
        }
        QSet<QByteArray> gone = stored;
        for (const QByteArray& id : *onServer) {
            if (stored.contains(id)) {
                m_stored.insert(id);
                gone.remove(id);
            }
        }
        m_records->forget(m_account, gone);
        return m_stored.size();
    }

    bool logIn(const QString& host) {
        m_line = 118; // a released mail manager fails here
        const QString login = fieldText(*m_accounts, QStringLiteral("EmailLogin"));
        const QString password = fieldText(*m_accounts, QStringLiteral("EmailPws"));
        live(m_mailman).SetPopHost(host);
        live(m_mailman).SetPopUsername(login);
        if (!m_tokens) {
            m_tokens = std::make_unique<TokenSignIn>(jumper().bSettings());
        }
        m_line = 124;
        SignInOutcome signIn;
        auto early = m_early ? m_early->take(host, login, password) : nullptr;
        m_early.reset();
        if (early) {
            // The login, the count and the fetch were done while the window slid in.
            m_mailman = std::move(early->mailman);
            followProgress();
            signIn = early->signIn;
            m_earlyCount = early->count;
            m_earlySession = std::move(early);
        } else {
            signIn = m_tokens->signInPop(live(m_mailman), host, login, password);
        }
        if (signIn.ok) {
            return true;
        }
        if (m_tokens->covers(host)) {
            logSignInFailure(signIn.reason);
        }
        CloseRecordset(m_accounts);
        m_window.unload();
        m_line = 230;
        const QString addedLine = signIn.signInAgain ? signInAgainLine(globals().gUserName) : QString();
        onWindowThread([&addedLine] { showLoginFailureAlert(addedLine); });
        return false;
    }

    // Why a token sign-in failed, in one line of the activity log; a log that cannot be written
    // does not change what the user is shown.
    static void logSignInFailure(const QString& reason) {
        try {
            WriteLog(QStringLiteral("GetEmails: ") + QString(reason).replace(u'\n', u' '));
        } catch (...) {
        }
    }

    // The waiting messages; -1 when the server could not count them, after the report with the
    // component's own text (and the mail manager is released).
    qint16 countWaiting() {
        m_line = 126;
        const qint32 listed =
            m_earlyCount ? *std::exchange(m_earlyCount, std::nullopt) : live(m_mailman).GetMailboxCount();
        const qint16 count = toInt16(listed);
        if (count == -1) {
            ErrorInfo noError; // nothing was raised: the report carries the component's text
            const QString place = m_mailman->LastErrorText();
            onWindowThread([&noError, &place] { ShowErrorReport(noError, place); });
            m_mailman.reset();
        }
        return count;
    }

    void showWindow() {
        m_window.letEventsRun();
        m_window.showWindow();
        m_window.letEventsRun();
        m_window.repaint();
        m_window.letEventsRun();
        m_window.progress().reset(200);
        m_window.progressChanged();
    }

    // The rows of one account's messages are one batch, durable at once before any is deleted.
    // Each message goes to a file of its own in the folder as it arrives; a failure before the
    // commit undoes the batch and removes its files.
    void fetchAndStore() {
        const QString folder = emlFolder(globals().gDirShared);
        m_line = 152;
        m_bundle = fetch(folder);
        m_uncommitted = true;
        // The files are complete: they go to the disk while their rows are written, and the
        // flush before the commit finds little left to do.
        m_filesToDisk = std::async(std::launch::async, [folder] { return mailcore::syncFolder(folder); });
        m_bundle->SortByDate(1);
        m_line = 156;
        const qint16 count = toInt16(m_bundle->MessageCount());
        m_line = 166;
        m_messages = jumper().ExecuteForEdit(messageTableQuery());
        // The rows' paths go to the database together before the commit; on a server each
        // statement would be a trip of its own.
        m_messages->HoldUpdates();
        m_batch = jumper().BeginWriteBatch();
        const QSet<QByteArray> claimed = claimMessages(count);
        for (qint16 i = 0; i < count; ++i) {
            m_line = 170;
            const mailcore::MailMessage& message = m_bundle->GetMessage(i);
            if (m_records->available() && !message.ServerId().isEmpty() &&
                !claimed.contains(message.ServerId())) {
                // Another workstation stored this message first.
                QFile::remove(message.FilePath());
                advanceBar(count);
                continue;
            }
            storeMessage(message, count);
        }
        m_line = 209;
        m_messages->UpdateBatch();
        m_records->link(m_account);
        deleteStored(folder);
    }

    // The messages fetched while the window slid in, when that fetch passed over the same stored
    // ones as this one would; the progress it made shows now. Otherwise they are fetched here (and
    // the early ones, if any, removed).
    mailcore::MailBundle fetch(const QString& folder) {
        const auto early = std::exchange(m_earlySession, nullptr);
        if (early && early->fetched && early->passedOver == m_storedBefore) {
            for (const qint32 percent : std::as_const(early->percents)) {
                showPercent(percent);
            }
            return *std::exchange(early->fetched, std::nullopt);
        }
        return live(m_mailman).FetchAll(folder, m_stored);
    }

    // The fetched messages' ids, recorded for the account in the batch: those recorded now.
    QSet<QByteArray> claimMessages(qint16 count) {
        QSet<QByteArray> ids;
        for (qint16 i = 0; i < count; ++i) {
            if (const QByteArray id = m_bundle->GetMessage(i).ServerId(); !id.isEmpty()) {
                ids.insert(id);
            }
        }
        return m_records->claim(m_account, ids);
    }

    // One message: its row, then its .eml file named by the row's msgID, then the row's path.
    void storeMessage(const mailcore::MailMessage& message, qint16 count) {
        m_line = 172;
        m_messages->AddNew();
        const struct {
            int line;
            QString column;
            QVariant value;
        } fields[] = {
            {174, QStringLiteral("msgFrom"), message.From() + QLatin1Char('"')},
            {176, QStringLiteral("msgTo"), globals().gUserName},
            {178, QStringLiteral("msgSubject"), message.Subject()},
            {180, QStringLiteral("msgBody"), message.Body()},
            {182, QStringLiteral("msgDate"), msgDateText(message.Date())},
            {184, QStringLiteral("msgTime"), msgTimeText(message.Date())},
            {186, QStringLiteral("msgRead"), qint16{0}},
            {188, QStringLiteral("msgType"), qint16{0}},
        };
        for (const auto& field : fields) {
            m_line = field.line;
            m_messages->Fields(field.column).setValue(storedValue(field.value));
        }
        m_line = 190;
        if (message.NumAttachments() > 0) {
            m_messages->Fields(QStringLiteral("msgFiles")).setValue(qint16{1});
        }
        m_line = 192;
        m_messages->Update();
        m_window.letEventsRun();
        m_line = 196;
        const qint32 msgID = toInt32(m_messages->Fields(QStringLiteral("msgID")).Value());
        const QString path = emlFilePath(globals().gDirShared, msgID);
        m_line = 200;
        // A row must not name a file that is not there: its message would be deleted from the
        // server with nothing but the row left.
        if (message.SaveEml(path) != 1) {
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            throw Error(errnum::FileNotFound, QStringLiteral("MailMessage"),
                        QStringLiteral("Cannot save the message as %1: %2").arg(path, why));
        }
        m_line = 202;
        m_messages->Fields(QStringLiteral("msgDocPath")).setValue(path);
        m_line = 204;
        m_messages->Update();
        m_records->stored(message.ServerId(), msgID);
        m_line = 208;
        advanceBar(count);
    }

    void advanceBar(qint16 count) {
        m_window.progress().AdvanceProgBar(perMessageStep(count));
        m_window.progressChanged();
    }

    // Only what is stored durably leaves the server.
    // The files are made durable before the rows that name them.
    void deleteStored(const QString& folder) {
        // Once the files are on the disk, only their new names are left to make durable: storing
        // writes no file, it renames the fetched ones.
        const bool filesOnDisk = m_filesToDisk.valid() && m_filesToDisk.get();
        QString syncError;
        if (!(filesOnDisk ? mailcore::syncFolderNames(folder, &syncError)
                          : mailcore::syncFolder(folder, &syncError))) {
            throw Error(errnum::FileNotFound, QStringLiteral("MailMessage"), syncError);
        }
        m_batch->commit();
        m_uncommitted = false;
        m_batch.reset(); // the database's own housekeeping runs beside the deletions
        // The ids stay recorded: another workstation that listed these messages before they were
        // deleted may still be about to store them. A later run forgets them once it no longer
        // finds them on the server.
        if (live(m_mailman).DeleteFetched() != 1) {
            throw Error(errnum::DatabaseError, QStringLiteral("MailManager"), m_mailman->LastErrorText());
        }
    }

    // An account's batch that failed before its commit leaves nothing: no row, no file.
    void undoBatch() {
        if (!m_uncommitted) {
            return;
        }
        m_uncommitted = false;
        if (m_batch) {
            m_batch->rollback();
        }
        for (qint32 i = 0; m_bundle && i < m_bundle->MessageCount(); ++i) {
            QFile::remove(m_bundle->GetMessage(i).FilePath());
        }
    }

    void failed(const std::exception_ptr& failure) {
        ErrorInfo err = errorAt(failure, m_line);
        try {
            undoBatch();
            m_batch.reset();
        } catch (...) {
        }
        if (m_mailman) {
            m_mailman->EndPopSession(); // nothing is deleted
        }
        onWindowThread([&err] { ShowErrorReport(err, kGetEmailsErrorPlace); });
        try {
            CloseRecordset(m_accounts);
        } catch (...) {
        }
        m_window.unload();
    }

    MailWindowHooks& m_window;
    data::NuvroJumper* m_db;
    std::unique_ptr<EarlyConnection> m_early;
    std::optional<qint32> m_earlyCount;
    std::unique_ptr<EarlyConnection::Session> m_earlySession;
    int m_line = 0;
    std::unique_ptr<data::Recordset> m_accounts;
    std::unique_ptr<data::Recordset> m_messages;
    std::unique_ptr<mailcore::MailManager> m_mailman;
    std::optional<mailcore::MailBundle> m_bundle;
    std::unique_ptr<data::WriteBatch> m_batch;
    bool m_uncommitted = false;
    std::future<bool> m_filesToDisk;
    std::unique_ptr<DownloadLock> m_lock;
    std::unique_ptr<StoredServerIds> m_records;
    std::unique_ptr<TokenSignIn> m_tokens;
    QString m_account;
    QSet<QByteArray> m_stored;       // stored by an earlier run and still on the server
    QSet<QByteArray> m_storedBefore; // all that the account has stored and not seen deleted
};

} // namespace

void DoGetEmails(MailWindowHooks& window, data::NuvroJumper* db, std::unique_ptr<EarlyConnection> early) {
    Download(window, db, std::move(early)).run();
    // The work has run: nothing of this run reads the database any more.
    onWindowThread([] { globals().gJumper.reset(); });
}

} // namespace nuvro::mail
