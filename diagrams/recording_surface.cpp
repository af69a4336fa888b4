/*
 * Turns each drawing call and property change into one entry of a list, in call order, instead of
 * painting it. Both go through record, which stamps the current pen, brush and font; the caller
 * then adds its own arguments. Text collects in one shared string, and an entry keeps only offset
 * and length.
 */
#include "recording_surface.h"

namespace fg {

namespace {
// A Bode diagram takes about 3800 steps, a Nyquist diagram about 960.
constexpr std::size_t kReservedOps = 8192;
constexpr std::size_t kReservedText = 1024;
}  // namespace

RecordingSurface::RecordingSurface(int width, int height) : m_width(width), m_height(height) {
    m_ops.reserve(kReservedOps);
    m_texts.reserve(kReservedText);
}

// The reference points into m_ops, so it holds only until the next call, which may move the
// vector.
SurfaceOp& RecordingSurface::record(SurfaceOpKind kind) {
    SurfaceOp& op = m_ops.emplace_back();
    op.Kind = kind;
    op.State = {Pen.Color(), Pen.Width(), Brush.Color(), Font.Color()};
    return op;
}

void RecordingSurface::Rectangle(int x1, int y1, int x2, int y2) {
    SurfaceOp& op = record(SurfaceOpKind::Rectangle);
    op.From = {x1, y1};
    op.To = {x2, y2};
}

void RecordingSurface::MoveTo(int x, int y) {
    m_penPos = {x, y};
    record(SurfaceOpKind::MoveTo).To = m_penPos;
}

void RecordingSurface::LineTo(int x, int y) {
    SurfaceOp& op = record(SurfaceOpKind::LineTo);
    // The start must be read before m_penPos moves on to the line's end.
    op.From = m_penPos;
    op.To = {x, y};
    m_penPos = op.To;
}

void RecordingSurface::TextOut(int x, int y, std::string_view text) {
    SurfaceOp& op = record(SurfaceOpKind::TextOut);
    op.To = {x, y};
    // Taken before the append: after a first text of 3 bytes at 0, the next one begins at 3.
    op.TextBegin = std::uint32_t(m_texts.size());
    op.TextLength = std::uint32_t(text.size());
    m_texts.append(text);
    m_penPos = {TextEnd(x, std::int64_t(kRecordedCharWidth) * std::int64_t(text.size())), y};
}

std::string_view RecordingSurface::TextOf(const SurfaceOp& op) const {
    return std::string_view(m_texts).substr(op.TextBegin, op.TextLength);
}

void RecordingSurface::Clear() {
    m_ops.clear();
    m_texts.clear();
}

void RecordingSurface::PropertyChanged(Property property) {
    switch (property) {
    case Property::PenColor: record(SurfaceOpKind::PenColor); break;
    case Property::PenWidth: record(SurfaceOpKind::PenWidth); break;
    case Property::BrushColor: record(SurfaceOpKind::BrushColor); break;
    case Property::FontColor: record(SurfaceOpKind::FontColor); break;
    }
}

}  // namespace fg
