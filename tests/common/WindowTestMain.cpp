#include "popups/RunEndsWhenIdle.h"

#include <QApplication>
#include <gtest/gtest.h>

// The main of the tests that make real windows: offscreen unless told otherwise, and the
// tests drive the event loop themselves, so a run that goes idle must not quit it.
int main(int argc, char** argv) {
    // Listing the tests runs this too, without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    nuvro::popups::setIdleAction([] {});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
