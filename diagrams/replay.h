// Playing a recorded drawing back onto another surface.
#pragma once

#include "recording_surface.h"

namespace fg {

// Plays a recorded diagram back step by step: the same calls with the same
// arguments and the same pen, brush and font.
inline void Replay(const RecordingSurface& trace, DrawingSurface& onto) {
    for (const SurfaceOp& op : trace.Ops()) {
        switch (op.Kind) {
        case SurfaceOpKind::PenColor: onto.Pen.SetColor(op.State.PenColor); break;
        case SurfaceOpKind::PenWidth: onto.Pen.SetWidth(op.State.PenWidth); break;
        case SurfaceOpKind::BrushColor: onto.Brush.SetColor(op.State.BrushColor); break;
        case SurfaceOpKind::FontColor: onto.Font.SetColor(op.State.FontColor); break;
        case SurfaceOpKind::Rectangle: onto.Rectangle(op.From.X, op.From.Y, op.To.X, op.To.Y); break;
        case SurfaceOpKind::MoveTo: onto.MoveTo(op.To.X, op.To.Y); break;
        case SurfaceOpKind::LineTo: onto.LineTo(op.To.X, op.To.Y); break;
        case SurfaceOpKind::TextOut: onto.TextOut(op.To.X, op.To.Y, trace.TextOf(op)); break;
        }
    }
}

}  // namespace fg
