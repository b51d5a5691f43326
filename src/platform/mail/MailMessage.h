#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

namespace nuvro::mailcore {

class ArrivingFile;

// One e-mail message: built here and sent by MailManager, or received from the server.
// A received message keeps its bytes exactly as the server sent them; saving it writes those bytes.
class MailMessage {
public:
    MailMessage();
    ~MailMessage();
    MailMessage(const MailMessage& other);
    MailMessage& operator=(const MailMessage& other);
    MailMessage(MailMessage&& other) noexcept;
    MailMessage& operator=(MailMessage&& other) noexcept;

    // Parses a message as a server sends it (headers, blank line, body). Never throws: what does not
    // parse is left empty, and the bytes are kept whole for SaveEml.
    static MailMessage fromMime(const QByteArray& raw);
    // A received message whose bytes are in a file of their own: it is parsed from the file, its
    // bodies are read from there when asked for, and SaveEml moves the file to its name.
    // serverId: the id the server keeps for it (UIDL), or empty. arriving: the file is still being
    // written, and the first parse follows its bytes as they come.
    static MailMessage fromFile(const QString& path, const QByteArray& serverId = {},
                                std::shared_ptr<const ArrivingFile> arriving = {});
    // Where the bytes of a message from fromFile are now; empty for other messages.
    QString FilePath() const;
    QByteArray ServerId() const;
    // Parses now what the readers below show, so that reading it later costs nothing (a fetch
    // does this while the server is still sending the next messages).
    void parse() const;

    // --- Building an outgoing message ---

    // The character set the texts are sent in, e.g. "windows-1255". Text that this character set
    // cannot carry is sent in UTF-8 instead, so nothing is lost. Default "utf-8".
    void SetCharset(const QString& charset);
    QString Charset() const;

    // Adds a To recipient. Returns 1 when added, 0 when the address is empty or not an address.
    qint32 AddTo(const QString& displayName, const QString& address);
    // The sender's plain address ("name@domain"); anything else leaves the message without a sender.
    void SetFrom(const QString& address);
    void SetSubject(const QString& subject);
    // The body as HTML (text/html) or as plain text (text/plain); the last one set is sent.
    void SetHtmlBody(const QString& html);
    void SetBody(const QString& text);
    // Asks the recipient's program for a read receipt (a Disposition-Notification-To header naming
    // the sender).
    void SetReadReceipt(bool on);
    // Reads the file now and attaches it. Returns its content type, or an empty text when the file
    // cannot be read (missing, a folder, no permission).
    QString AddFileAttachment(const QString& path);

    // The message in Internet format with CRLF line ends, as it goes to the SMTP server.
    // A received message gives back its bytes unchanged.
    QByteArray toMime() const;

    // --- Reading (received or built) ---

    // The sender as the From header shows it, decoded: "Name <address>" or just the address.
    QString From() const;
    // The sender's address alone.
    QString FromAddress() const;
    QStringList To() const; // the To addresses
    QString Subject() const;
    // The body text: the plain-text body when there is one, otherwise the HTML body.
    QString Body() const;
    QString HtmlBody() const; // empty when the message has no HTML body
    // The Date header in local time; invalid when the message has none that parses.
    QDateTime Date() const;
    // Attached files and attached messages (message/rfc822 parts).
    qint32 NumAttachments() const;
    bool ReadReceiptRequested() const;
    // A header's decoded value; empty when the message has none.
    QString Header(const QByteArray& name) const;

    // Saves the whole message as a .eml file: written to a temporary name beside it, flushed and
    // renamed, so a file at this path is always complete. No sync to disk per file: call
    // syncFolder once after a batch. Returns 1 on success, 0 on failure.
    qint32 SaveEml(const QString& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The body text as a parse that copies every part out of the message gives it. Body() of a
// received message reads its bodies from the received bytes instead; the two must always agree.
QString bodyByFullParse(const QByteArray& raw);

// Makes every file written and renamed in this folder durable in one step (after a batch of
// SaveEml calls, before the messages are deleted from the server). Returns false on failure and
// puts the reason in *error when given.
bool syncFolder(const QString& folder, QString* error = nullptr);
// Makes durable only the folder's names: what was renamed or removed in it since syncFolder, when
// no file's bytes were written since. As syncFolder otherwise.
bool syncFolderNames(const QString& folder, QString* error = nullptr);

} // namespace nuvro::mailcore
