#include <QCoreApplication>
#include <gtest/gtest.h>

// The main of the tests without windows that still use Qt's application-wide parts: Qt SQL keeps
// its connections with the application object and refuses to work without one.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
