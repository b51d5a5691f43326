// The command line as the host application may pass it: decoded when it starts with a digit,
// logged, split into the verb and its arguments, and the arguments converted for the verb it
// names. Nothing is called; every failure must be a nuvro::Error, never a crash.

#include "platform/error/Error.h"
#include "startup/ClsFunc.h"
#include "startup/DecodeCmd.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

namespace {

// The activity log goes to /dev/null, so long runs do not fill the disk.
QString programFolder() {
    static QTemporaryDir dir;
    static const bool linked =
        QFile::link(QStringLiteral("/dev/null"), dir.filePath(QStringLiteral("AlertLog.txt")));
    (void)linked;
    return dir.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        (void)nuvro::DecodeCmd(line);
    } catch (const nuvro::Error&) {
    }
    nuvro::ClsFunc func(programFolder(), nuvro::VerbTargets{});
    try {
        func.Init(line);
        QStringList args;
        for (qint16 i = 0; i < func.FuncParamCount; ++i)
            args.append(func.GetValue(i));
        (void)func.BindCall(func.FuncName, args);
    } catch (const nuvro::Error&) {
    }
    return 0;
}
