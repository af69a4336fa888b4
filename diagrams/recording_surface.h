// Surfaces that paint nothing: one that records every step, for tests and
// tools, and one that drops every step, for timing the diagrams' own work.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "surface.h"

namespace fg {

enum class SurfaceOpKind : std::uint8_t {
    PenColor, PenWidth, BrushColor, FontColor,  // state changes
    Rectangle, MoveTo, LineTo, TextOut           // drawing operations
};

// Pen, brush and font as they stand after a step.
struct SurfaceState {
    TColor PenColor = clBlack;
    int PenWidth = 1;
    TColor BrushColor = clWhite;
    TColor FontColor = clWindowText;
    friend constexpr bool operator==(const SurfaceState&, const SurfaceState&) = default;
};

// One recorded step. A state change names the property by its kind and
// carries the new value in State; a drawing operation carries its arguments
// and, in State, the pen, brush and font it was drawn with.
struct SurfaceOp {
    SurfaceOpKind Kind;
    Point From;               // LineTo: the current position the line starts at;
                              // Rectangle: the first corner
    Point To;                 // MoveTo, LineTo, TextOut: the point passed;
                              // Rectangle: the second corner
    SurfaceState State;
    std::uint32_t TextBegin;  // TextOut: where its text lies in the surface's text store
    std::uint32_t TextLength;
};

// Keeps every operation and every state change with its arguments, in order.
// A recording has no font, so TextOut moves the current position by
// kRecordedCharWidth pixels per byte of text. Recording does not allocate
// per step once the store has grown to the size of a diagram (room for
// several is reserved up front).
class RecordingSurface final : public DrawingSurface {
public:
    static constexpr int kRecordedCharWidth = 8;

    RecordingSurface(int width, int height);

    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, std::string_view text) override;

    const std::vector<SurfaceOp>& Ops() const { return m_ops; }
    // The text of a TextOut step of this surface.
    std::string_view TextOf(const SurfaceOp& op) const;
    Point PenPos() const { return m_penPos; }
    // Forgets the recorded steps; pen, brush, font and position stay.
    void Clear();

private:
    void PropertyChanged(Property property) override;
    SurfaceOp& record(SurfaceOpKind kind);

    int m_width;
    int m_height;
    Point m_penPos;
    std::vector<SurfaceOp> m_ops;
    std::string m_texts;
};

// Accepts every operation and state change and keeps nothing but the state
// itself.
class NullSurface final : public DrawingSurface {
public:
    NullSurface(int width, int height) : m_width(width), m_height(height) {}

    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    void Rectangle(int, int, int, int) override {}
    void MoveTo(int, int) override {}
    void LineTo(int, int) override {}
    void TextOut(int, int, std::string_view) override {}

private:
    int m_width;
    int m_height;
};

}  // namespace fg
