// Parameter sets and recording queries the diagram tests share.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "elements.h"
#include "exceptions.h"
#include "fields.h"
#include "recording_surface.h"

namespace fg::testing {

// The window's start-up values: PT1 and DT1 ticked, every field at its
// default text.
inline const TSystemSet kDefaultChain{TSystemKind::PT1, TSystemKind::DT1};

using DrawRoutine = void (*)(DrawingSurface&, TSystemSet, const TSystemParams&);

// The kind of Exception a run raised; void when it raised nothing.
inline std::type_index raisedBy(DrawRoutine draw, DrawingSurface& surface, TSystemSet ticked,
                                const TSystemParams& params) {
    try {
        draw(surface, ticked, params);
    } catch (const Exception& e) {
        return typeid(e);
    }
    return typeid(void);
}

// A parameter set of zeros with the given fields set.
struct Field {
    Real48 TSystemParams::*Member;
    fg::ext Value;
};
inline TSystemParams paramsWith(std::initializer_list<Field> fields) {
    TSystemParams params;
    for (const Field& field : fields)
        params.*field.Member = field.Value;
    return params;
}

inline TSystemParams defaultParams() {
    TSystemParams params;
    StoreParams(params, DefaultFieldTexts(), ".");
    return params;
}

// The points of the curve: MoveTo and LineTo steps taken with the red pen
// 3 pixels wide.
inline std::vector<Point> curvePoints(const RecordingSurface& surface) {
    std::vector<Point> points;
    for (const SurfaceOp& op : surface.Ops())
        if ((op.Kind == SurfaceOpKind::MoveTo || op.Kind == SurfaceOpKind::LineTo) &&
            op.State.PenColor == clRed && op.State.PenWidth == 3)
            points.push_back(op.To);
    return points;
}

inline int countOps(const RecordingSurface& surface, SurfaceOpKind kind) {
    int count = 0;
    for (const SurfaceOp& op : surface.Ops())
        count += op.Kind == kind;
    return count;
}

// The index of the first step of `kind` drawn with a pen of that colour and
// width, or −1.
inline int firstOpWithPen(const RecordingSurface& surface, SurfaceOpKind kind, TColor color,
                          int width) {
    const auto& ops = surface.Ops();
    for (std::size_t i = 0; i < ops.size(); ++i)
        if (ops[i].Kind == kind && ops[i].State.PenColor == color && ops[i].State.PenWidth == width)
            return int(i);
    return -1;
}

}  // namespace fg::testing
