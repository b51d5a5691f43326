#pragma once

#include <QHash>
#include <QString>

namespace nuvro::data {

// A settings file as Windows programs write it: [Section] headers and Key=Value lines.
// Section and key names ignore letter case; the first of two equal keys wins.
// A line starting with ';' or '#' is a comment, and so is a ';' that follows white space
// in a value ("Driver=sqlite   ; the default"). A value wholly in double quotes is taken
// as written. The file is UTF-8, or Windows-1255 when it is not valid UTF-8.
// Our own reader, not QSettings: QSettings cuts a value at any ';' and takes '\' as an escape,
// which breaks ODBC connection strings and Windows paths.
class IniFile {
public:
    // Throws nuvro::Error when the file does not exist or cannot be read.
    static IniFile read(const QString& path);
    static IniFile parse(const QString& text);

    QString value(const QString& section, const QString& key) const;

private:
    QHash<QString, QString> m_values; // "section\nkey", lower case
};

} // namespace nuvro::data
