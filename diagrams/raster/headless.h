// Programs that paint diagrams without showing a window (tests, tools, the
// exporter) still need a QGuiApplication for the raster surface's font.
#pragma once

#include <QGuiApplication>

namespace fg {

// Makes the application run on the offscreen platform, unless the
// environment asks for another one; call it before the application is made.
inline void UseOffscreenPlatformUnlessAsked() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace fg
