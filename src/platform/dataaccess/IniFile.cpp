/*
 * Loads a settings text into one flat hash. read turns the file's bytes into text and hands it to
 * parse, which walks the lines while remembering the current section and stores each value under a
 * key built by entryKey. value builds its lookup key with the same function, so both sides trim
 * and lower the names alike.
 */
#include "platform/dataaccess/IniFile.h"

#include "platform/codepage/Codepage.h"
#include "platform/error/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace nuvro::data {

namespace {

constexpr qint32 kPathAccessError = 75;

// The line feed cannot occur inside a section or key that parse stores, because parse splits the
// text on it, so two different pairs never share one hash key.
QString entryKey(const QString& section, const QString& key) {
    return section.trimmed().toLower() + QLatin1Char('\n') + key.trimmed().toLower();
}

QString stripComment(const QString& raw) {
    const QString value = raw.trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"'))) {
        const qsizetype close = value.indexOf(QLatin1Char('"'), 1);
        if (close > 0) {
            // The quotes come off only when nothing or a comment follows the closing one: "a ; b"
            // ; note gives a ; b, while "a" b goes on to the loop below and keeps its quotes.
            const QString rest = value.mid(close + 1).trimmed();
            if (rest.isEmpty() || rest.startsWith(QLatin1Char(';')) || rest.startsWith(QLatin1Char('#'))) {
                return value.mid(1, close - 1);
            }
        }
    }
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A semicolon directly after other text belongs to the value: Driver=x;Uid=y stays whole,
        // but x ;y is cut to x.
        if (value[i] == QLatin1Char(';') && (i == 0 || value[i - 1].isSpace())) {
            return value.left(i).trimmed();
        }
    }
    return value;
}

} // namespace

IniFile IniFile::read(const QString& path) {
    QFile file(path);
    if (!QFileInfo::exists(path)) {
        throw Error(errnum::FileNotFound, QStringLiteral("OrvNuvroJumper.Settings"),
                    QStringLiteral("The settings file %1 does not exist.").arg(path));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(kPathAccessError, QStringLiteral("OrvNuvroJumper.Settings"),
                    QStringLiteral("The settings file %1 cannot be read: %2").arg(path, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // The error state is known only after decode has run, so the bytes are decoded a second time
    // as ANSI when it is set.
    if (utf8.hasError()) {
        text = codepage::fromAnsi(bytes);
    }
    return parse(text);
}

IniFile IniFile::parse(const QString& text) {
    IniFile ini;
    QString section;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        // trimmed() does not remove a byte order mark, which would otherwise hide a [ or become
        // part of the first key.
        if (line.startsWith(QChar(0xFEFF))) {
            line = line.mid(1).trimmed();
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // A header without its closing bracket takes the rest of the line as its name, since a
            // length of -1 means up to the end.
            section = line.mid(1, close < 0 ? -1 : close - 1);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without an equals sign and lines with nothing before it. The first sign
        // splits, so later ones stay in the value.
        if (eq <= 0) {
            continue;
        }
        const QString key = entryKey(section, line.left(eq));
        if (!ini.m_values.contains(key)) {
            ini.m_values.insert(key, stripComment(line.mid(eq + 1)));
        }
    }
    return ini;
}

QString IniFile::value(const QString& section, const QString& key) const {
    return m_values.value(entryKey(section, key));
}

} // namespace nuvro::data
