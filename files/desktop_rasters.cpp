/*
 * Supplies in-memory QImage pages that are drawn on through a RasterSurface and read back as PNG
 * bytes, plus a warm-up for text drawing.
 */
#include "desktop_rasters.h"

#include <QImage>
#include <new>

#include "png_writer.h"
#include "raster_surface.h"

namespace fg {

namespace {

class QImagePage final : public RasterPage {
public:
    DrawingSurface& Prepare(BoxSize size) override {
        // An unchanged size keeps the image with its old pixels, and a new QImage starts
        // uninitialised, so the drawing must cover the whole page.
        if (m_image.width() != size.Width || m_image.height() != size.Height) {
            m_image = QImage(size.Width, size.Height, QImage::Format_RGB32);
            // QImage answers memory it cannot have with a null image
            if (m_image.isNull())
                throw std::bad_alloc();
        }
        return m_surface;
    }
    std::string Png() const override { return EncodePng(m_image); }

private:
    QImage m_image;
    // Built from m_image, so it must stay declared after it.
    RasterSurface m_surface{m_image};
};

class DesktopRasters final : public RasterFactory {
public:
    std::unique_ptr<RasterPage> MakePage() override { return std::make_unique<QImagePage>(); }
    SvgTextMetrics TextMetrics() override { return RasterTextMetrics(); }
};

}  // namespace

std::unique_ptr<RasterFactory> DesktopRasterFactory() { return std::make_unique<DesktopRasters>(); }

void PrepareTextDrawing() {
    QImage scratch(64, 32, QImage::Format_RGB32);
    RasterSurface(scratch).TextOut(0, 0, "1E+0");
    RasterTextMetrics().Advance("1E+0");
}

}  // namespace fg
