// NuvroDemoData <path of office.db>: creates the office database where it is missing and fills
// an empty one with a demo office around the current time.
// NuvroDemoData --ini <OrvNuvroJumper.ini>: fills the office database that settings file names (a
// database server with the office's schema) the same way.
#include "platform/clock/Clock.h"
#include "platform/dataaccess/DemoData.h"
#include "platform/error/Error.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    const bool fromIni = args.size() == 3 && args[1] == QLatin1String("--ini") && !args[2].isEmpty();
    if (!fromIni && (args.size() != 2 || args[1].isEmpty())) {
        err << "usage: NuvroDemoData <path of office.db> | --ini <OrvNuvroJumper.ini>\n";
        return 2;
    }
    const QString path = QFileInfo(args.last()).absoluteFilePath();
    try {
        nuvro::data::DemoOffice office;
        if (fromIni) {
            qputenv("ORV_NUVRO_JUMPER_INI", QFile::encodeName(path));
            office = nuvro::data::createDemoOffice(nuvro::data::Settings::load(QString()),
                                                   nuvro::Clock::current().now());
        } else {
            office = nuvro::data::createDemoOffice(path, nuvro::Clock::current().now());
        }
        QTextStream(stdout) << "NuvroDemoData: " << nuvro::data::describe(office, path) << '\n';
    } catch (const nuvro::Error& e) {
        err << "NuvroDemoData: " << path << ": " << e.description() << '\n';
        return 1;
    }
    return 0;
}
