/*
 * Draws rectangles, lines and text into a PixelImage by passing a view of its pixels to the shared
 * Paint functions. Each paint takes a fresh view, which advances the image's revision, and LineTo
 * compares that revision to skip a repeated wide line end.
 */
#include "pixel_surface.h"

#include "canvas_glyphs.h"

namespace fg {

PixelImage MakePixelImage(int width, int height, std::uint32_t fill) {
    if (width <= 0 || height <= 0)
        return {};
    return {width, height, std::vector<std::uint32_t>(std::size_t(width) * std::size_t(height), fill)};
}

PixelSurface::PixelSurface(PixelImage& image) : m_image(image) {}

int PixelSurface::Width() const { return m_image.Width; }
int PixelSurface::Height() const { return m_image.Height; }

PixelView PixelSurface::view() {
    // every paint may change the pixels
    ++m_image.Revision;
    // A buffer whose size disagrees with Width × Height gets an empty view, so nothing is painted,
    // though the revision has already moved.
    if (m_image.Width <= 0 || m_image.Height <= 0 ||
        m_image.Pixels.size() != std::size_t(m_image.Width) * std::size_t(m_image.Height))
        return {};
    return {m_image.Pixels.data(), m_image.Width, m_image.Width, m_image.Height};
}

std::uint64_t PixelSurface::imageKey() const { return m_image.Revision; }

void PixelSurface::Rectangle(int x1, int y1, int x2, int y2) {
    PaintRectangle(view(), x1, y1, x2, y2, Pen.Width(), PixelOf(Pen.Color()),
                   PixelOf(Brush.Color()));
}

void PixelSurface::MoveTo(int x, int y) { m_penPos = {x, y}; }

void PixelSurface::LineTo(int x, int y) {
    const Point end{x, y};
    // A repeat requires m_penPos == end, so returning early leaves the pen position right.
    if (m_wideLineEnd.Repeats(m_penPos, end, Pen.Color(), Pen.Width(), imageKey()))
        return;
    PaintLine(view(), m_penPos, end, Pen.Width(), PixelOf(Pen.Color()));
    m_penPos = end;
    // The key is read after view() raised it; an earlier one would never match.
    m_wideLineEnd.After(end, Pen.Color(), Pen.Width(), imageKey());
}

void PixelSurface::TextOut(int x, int y, std::string_view text) {
    // Masks hold ink without colours, so the text alone is the key.
    auto found = m_textMasks.find(std::string(text));
    if (found == m_textMasks.end())
        found = m_textMasks.emplace(std::string(text), CarriedTextMask(text)).first;
    const TextMask& mask = found->second;
    PaintTextMask(view(), x, y, mask, PixelOf(Font.Color()), PixelOf(Brush.Color()));
    m_penPos = {TextEnd(x, mask.Width), y};
}

}  // namespace fg
