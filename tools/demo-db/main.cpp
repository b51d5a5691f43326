// NuvroDemoData <path of office.db>: creates the office database where it is missing and fills
// an empty one with a demo office around the current time.
#include "platform/clock/Clock.h"
#include "platform/dataaccess/DemoData.h"
#include "platform/error/Error.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2 || args[1].isEmpty()) {
        err << "usage: NuvroDemoData <path of office.db>\n";
        return 2;
    }
    const QString path = QFileInfo(args[1]).absoluteFilePath();
    try {
        const nuvro::data::DemoOffice office =
            nuvro::data::createDemoOffice(path, nuvro::Clock::current().now());
        QTextStream(stdout) << "NuvroDemoData: " << nuvro::data::describe(office, path) << '\n';
    } catch (const nuvro::Error& e) {
        err << "NuvroDemoData: " << path << ": " << e.description() << '\n';
        return 1;
    }
    return 0;
}
