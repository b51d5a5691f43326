// The settings file as anyone may write it: read as a file (UTF-8, or Windows-1255 when it is not
// valid UTF-8), parsed, and taken as the component's settings. Every failure must be a
// nuvro::Error, never a crash.

#include "platform/dataaccess/IniFile.h"
#include "platform/dataaccess/Settings.h"
#include "platform/error/Error.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("OrvNuvroJumper.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    try {
        const nuvro::data::IniFile ini = nuvro::data::IniFile::read(path);
        (void)ini.value(QStringLiteral("Database"), QStringLiteral("Driver"));
        (void)ini.value(QStringLiteral("Mail"), QStringLiteral("AllowPlainLogin"));
        qputenv("ORV_NUVRO_JUMPER_INI", QFile::encodeName(path));
        (void)nuvro::data::Settings::load(dir.path());
    } catch (const nuvro::Error&) {
    }
    return 0;
}
