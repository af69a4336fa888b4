// frequenzgang-export-desktop's pages: QImages and QPainter's texts on the
// offscreen platform.
#include <QGuiApplication>

#include <cstdio>

#include "desktop_rasters.h"
#include "pages.h"

namespace fg {

namespace {

// Qt's notices (a missing runtime folder and the like) are no business of
// the user's; its errors are.
void reportQtErrorsOnly(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "frequenzgang-export: %s\n", message.toLocal8Bit().constData());
}

class DesktopPages final : public ExportPages {
public:
    DesktopPages(bool drawsImages, bool threads, char* program) : m_argv{program, nullptr} {
        // Only the raster surface's font needs the application; values
        // alone start without it.
        if (!drawsImages)
            return;
        qInstallMessageHandler(reportQtErrorsOnly);
        // Headless whatever the environment names: another platform (xcb
        // without a display, wayland) would abort the program.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        m_application.emplace(m_argc, m_argv);
        if (threads)
            PrepareTextDrawing();
    }
    std::unique_ptr<RasterFactory> MakeRasters() override { return DesktopRasterFactory(); }

private:
    int m_argc = 1;
    char* m_argv[2];
    std::optional<QGuiApplication> m_application;
};

}  // namespace

std::optional<std::string> HandOverWhereTextsNeedIt(const CommandLine&, char*[]) {
    return std::nullopt;
}

std::unique_ptr<ExportPages> StartPages(bool drawsImages, bool threads, char* program) {
    return std::make_unique<DesktopPages>(drawsImages, threads, program);
}

}  // namespace fg
