// The drawing surface the diagrams paint on: a few primitives and a block of
// state (pen, brush, font) that persists between calls on the same surface.
//
// Coordinates are integers relative to the top-left corner, y downwards;
// whatever lies outside is clipped by the concrete surface.
//
// A surface leaves the x87 unit's fault flags (invalid operation, division
// by zero, overflow) as it found them: whatever it computes in the extended
// format stays within range, or it clears what it raised before it returns.
// The diagrams compute their curves in blocks and read the flags once per
// block, with the points of the block before handed to the surface in
// between; a flag a surface left set would be taken for a fault of the
// curve, and the diagram would raise it as an EMathError.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

namespace fg {

// Colours as $00BBGGRR.
using TColor = std::uint32_t;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWindowText = clBlack;

struct Point {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend constexpr bool operator==(Point, Point) = default;
};

// Puts the corners of a Rectangle call in order, so that it covers columns
// x1 … x2 − 1 and rows y1 … y2 − 1; false when that is no pixel at all.
inline bool SortRectangleCorners(int& x1, int& y1, int& x2, int& y2) {
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    return x1 != x2 && y1 != y2;
}

// The current position after a text that starts at `x` and is `advance`
// pixels wide: held at the ends of the coordinate range rather than wrapped,
// for a text placed near them.
inline std::int32_t TextEnd(std::int32_t x, std::int64_t advance) {
    const std::int64_t end = std::int64_t(x) + advance;
    if (end > INT32_MAX)
        return INT32_MAX;
    if (end < INT32_MIN)
        return INT32_MIN;
    return std::int32_t(end);
}

class DrawingSurface;

// Pen, Brush and Font: state held apart from the drawing calls. Setting a
// property tells the owning surface, so that a recording can keep it.
class TPen {
public:
    TColor Color() const { return m_color; }
    int Width() const { return m_width; }
    void SetColor(TColor color);
    void SetWidth(int width);

private:
    friend class DrawingSurface;
    explicit TPen(DrawingSurface& owner) : m_owner(owner) {}
    DrawingSurface& m_owner;
    TColor m_color = clBlack;
    int m_width = 1;
};

class TBrush {
public:
    TColor Color() const { return m_color; }
    void SetColor(TColor color);

private:
    friend class DrawingSurface;
    explicit TBrush(DrawingSurface& owner) : m_owner(owner) {}
    DrawingSurface& m_owner;
    TColor m_color = clWhite;
};

class TFont {
public:
    TColor Color() const { return m_color; }
    void SetColor(TColor color);

private:
    friend class DrawingSurface;
    explicit TFont(DrawingSurface& owner) : m_owner(owner) {}
    DrawingSurface& m_owner;
    TColor m_color = clWindowText;
};

// A new surface has a black solid pen of width 1, a white brush and the
// window text colour as font colour.
class DrawingSurface {
public:
    DrawingSurface() : Pen(*this), Brush(*this), Font(*this) {}
    DrawingSurface(const DrawingSurface&) = delete;
    DrawingSurface& operator=(const DrawingSurface&) = delete;
    virtual ~DrawingSurface() = default;

    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // Fills with the brush, outlines with the current pen; a width-1 pen
    // covers exactly the outermost rows and columns.
    virtual void Rectangle(int x1, int y1, int x2, int y2) = 0;
    // Sets the current position; paints nothing.
    virtual void MoveTo(int x, int y) = 0;
    // Line from the current position to (x, y) with the current pen; a width-1
    // line leaves its end pixel unpainted. (x, y) becomes the current position.
    virtual void LineTo(int x, int y) = 0;
    // Text with its top-left corner at (x, y), in the canvas font, on an
    // opaque background of the brush colour; the current position moves to
    // the text's right end.
    virtual void TextOut(int x, int y, std::string_view text) = 0;

    TPen Pen;
    TBrush Brush;
    TFont Font;

protected:
    // Called after a property changed; the state already holds the new value.
    enum class Property { PenColor, PenWidth, BrushColor, FontColor };
    virtual void PropertyChanged(Property) {}

private:
    friend class TPen;
    friend class TBrush;
    friend class TFont;
};

inline void TPen::SetColor(TColor color) {
    m_color = color;
    m_owner.PropertyChanged(DrawingSurface::Property::PenColor);
}
inline void TPen::SetWidth(int width) {
    m_width = width;
    m_owner.PropertyChanged(DrawingSurface::Property::PenWidth);
}
inline void TBrush::SetColor(TColor color) {
    m_color = color;
    m_owner.PropertyChanged(DrawingSurface::Property::BrushColor);
}
inline void TFont::SetColor(TColor color) {
    m_color = color;
    m_owner.PropertyChanged(DrawingSurface::Property::FontColor);
}

}  // namespace fg
