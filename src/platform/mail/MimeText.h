#pragma once

#include <QByteArray>
#include <QString>

// Character-set conversions for message texts, through iconv (GLib).
namespace nuvro::mailcore::mimetext {

// The text in the given character set; nothing (and *ok false) when the set cannot carry every
// character of it or is unknown.
QByteArray encode(const QString& text, const QByteArray& charset, bool* ok);

// Bytes in the given character set to text. When the set is missing, unknown or the bytes do not
// fit it, tries UTF-8 and then windows-1255, the character sets our offices write in.
QString decode(const QByteArray& bytes, const QByteArray& charset);

// The charset to send a text in: the wanted one when it can carry the text, else UTF-8.
QByteArray charsetFor(const QString& text, const QByteArray& wanted);

// An unstructured header value (a subject) as it is written after "Name:": plain when ASCII,
// otherwise RFC 2047 base64 words labelled with the charset's own name, folded with LF.
// Line breaks in the text become spaces, so a value can never start a header of its own.
QByteArray headerValue(const QString& text, const QByteArray& wanted);

// Joins each run of adjacent base64 encoded-words of one charset in a header block into a single
// word. GMime 3.2.13 decodes such a run as one base64 stream and stops at the first word's padding,
// which cuts subjects short; joined, they decode whole, a character split between words included.
QByteArray joinBase64Words(const QByteArray& headers);

// A parameter value in RFC 2231's extended form: "utf-8''" and the UTF-8 bytes, every one that is
// not a letter, digit or one of !#$&+-.^_`|~ written as %XX.
QByteArray rfc2231Value(const QString& text);

// An address as it may go into the SMTP envelope: "local@domain" with no spaces, controls, angle
// brackets or list separators that could end it early or add a command.
bool isPlainAddress(const QString& address);

} // namespace nuvro::mailcore::mimetext
