/*
 * Carries out the drawing calls on a QImage. Shapes go through the pixel rules straight onto the
 * image's 32-bit words; a text is first rendered by QPainter into a colourless mask, which is kept
 * and then painted in the current colours. MoveTo, LineTo and TextOut share the pen position, so a
 * line starts where the call before it left off.
 */
#include "raster_surface.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace fg {

namespace {

// The image's 32-bit pixels as the pixel rules paint them, converted to
// Format_RGB32 first when the image has another format. Taking the bits
// changes the image's cache key.
PixelView viewOf(QImage& image) {
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        break;
    default:
        // A null image also lands here, its format being Format_Invalid; it is left as it is and
        // gives the empty view below.
        if (!image.isNull())
            image.convertTo(QImage::Format_RGB32);
    }
    if (image.width() <= 0 || image.height() <= 0)
        return {};
    // The stride is counted in pixels, not bytes: 400 bytes per line make 100. bits() may detach
    // shared data and move the pixels, so a view serves one paint call and is not kept.
    return {reinterpret_cast<std::uint32_t*>(image.bits()),
            std::ptrdiff_t(image.bytesPerLine() / qsizetype(sizeof(QRgb))), image.width(),
            image.height()};
}

QString stringOf(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

TextMask renderText(std::string_view text) {
    const QFont font = CanvasFont();
    const QFontMetrics metrics(font);
    const QString string = stringOf(text);

    TextMask mask;
    mask.Width = metrics.horizontalAdvance(string);
    mask.Height = metrics.height();
    if (mask.Width <= 0 || mask.Height <= 0)
        return mask;

    QImage glyphs(mask.Width, mask.Height, QImage::Format_ARGB32_Premultiplied);
    glyphs.fill(Qt::transparent);
    {
        QPainter painter(&glyphs);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // drawText takes the baseline, so the ascent puts the cell's top on row 0. Ink that
        // overhangs the cell is cut off by the image's edge.
        painter.drawText(0, metrics.ascent(), string);
    }
    mask.Ink.resize(std::size_t(mask.Width) * std::size_t(mask.Height));
    for (int y = 0; y < mask.Height; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(glyphs.constScanLine(y));
        for (int x = 0; x < mask.Width; ++x)
            mask.Ink[std::size_t(y) * std::size_t(mask.Width) + std::size_t(x)] =
                qAlpha(row[x]) >= 128 ? 1 : 0;
    }
    return mask;
}

}  // namespace

// The text alone can be the key because the font is fixed and the mask holds no colours. Entries
// are never removed, and unordered_map keeps references to them valid when it grows.
class RasterSurface::TextCache {
public:
    const TextMask& maskOf(std::string_view text) {
        std::string key(text);
        auto found = m_masks.find(key);
        if (found == m_masks.end())
            found = m_masks.emplace(std::move(key), renderText(text)).first;
        return found->second;
    }

private:
    std::unordered_map<std::string, TextMask> m_masks;
};

RasterSurface::RasterSurface(QImage& image)
    : m_image(image), m_textCache(std::make_unique<TextCache>()) {}

RasterSurface::~RasterSurface() = default;

int RasterSurface::Width() const { return m_image.width(); }
int RasterSurface::Height() const { return m_image.height(); }

void RasterSurface::Rectangle(int x1, int y1, int x2, int y2) {
    PaintRectangle(viewOf(m_image), x1, y1, x2, y2, Pen.Width(), PixelOf(Pen.Color()),
                   PixelOf(Brush.Color()));
}

void RasterSurface::MoveTo(int x, int y) { m_penPos = {x, y}; }

void RasterSurface::LineTo(int x, int y) {
    const Point end{x, y};
    if (m_wideLineEnd.Repeats(m_penPos, end, Pen.Color(), Pen.Width(),
                              std::uint64_t(m_image.cacheKey())))
        return;
    PaintLine(viewOf(m_image), m_penPos, end, Pen.Width(), PixelOf(Pen.Color()));
    m_penPos = end;
    // The cache key must be read again here: taking the bits for PaintLine changed it, so the key
    // compared above would no longer match.
    m_wideLineEnd.After(end, Pen.Color(), Pen.Width(), std::uint64_t(m_image.cacheKey()));
}

void RasterSurface::TextOut(int x, int y, std::string_view text) {
    const TextMask& mask = m_textCache->maskOf(text);
    PaintTextMask(viewOf(m_image), x, y, mask, PixelOf(Font.Color()), PixelOf(Brush.Color()));
    m_penPos = {TextEnd(x, mask.Width), y};
}

QFont CanvasFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

SvgTextMetrics RasterTextMetrics() {
    const QFontMetrics metrics(CanvasFont());
    // The metrics are captured by value, as the returned function outlives this call.
    return {[metrics](std::string_view text) { return metrics.horizontalAdvance(stringOf(text)); },
            metrics.height(), metrics.ascent()};
}

QColor ToQColor(TColor color) {
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// Alpha is dropped: red 0x12, green 0x34 and blue 0x56 give 0x563412.
TColor FromQColor(const QColor& color) {
    return TColor(color.red()) | TColor(color.green()) << 8 | TColor(color.blue()) << 16;
}

}  // namespace fg
