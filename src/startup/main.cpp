#include "startup/StartUp.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int status = nuvro::StartUp(QString());
    return status >= 0 ? status : QApplication::exec();
}
