// The raster surface needs a QGuiApplication for its font; one is made for
// the whole run, on the offscreen platform unless another one is asked for.
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "headless.h"

int main(int argc, char** argv) {
    fg::UseOffscreenPlatformUnlessAsked();
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
