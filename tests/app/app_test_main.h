// The main of every window suite: the application is set up exactly as the
// program's entry sets it up (style, Qt's German texts, icon), on the
// offscreen platform unless another one is asked for.
#pragma once

#include <QApplication>
#include <QTest>

#include "application.h"
#include "x87.h"

namespace support {

// Runs `Suite` on an application set up like the program's. `beforeStart`
// runs before the application exists, for what Qt reads at its creation
// (the locale, the scale factor).
template <class Suite>
int runSuite(int argc, char* argv[], void (*beforeStart)() = nullptr) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (beforeStart)
        beforeStart();
    fg::x87::resetToStartState();
    QApplication application(argc, argv);
    SetUpApplication();
    Suite suite;
    return QTest::qExec(&suite, argc, argv);
}

}  // namespace support

#define FG_APP_TEST_MAIN(Suite)                          \
    int main(int argc, char* argv[]) {                   \
        return support::runSuite<Suite>(argc, argv);     \
    }
