// What every surface shares: the state a new surface starts with, and that
// pen, brush and font settings stay until changed.
#include <QImage>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "pixel_surface.h"
#include "raster_surface.h"
#include "recording_surface.h"
#include "svg_surface.h"
#include "x87.h"

namespace fg {
namespace {

struct SurfaceFactory {
    const char* Name;
    std::function<std::unique_ptr<DrawingSurface>(int width, int height)> Make;
};
void PrintTo(const SurfaceFactory& c, std::ostream* os) { *os << c.Name; }

// Keeps the image of a raster surface alive with it; the image is made
// before the surface that paints on it.
struct ImageHolder {
    QImage Owned;
};
class OwnedRasterSurface : private ImageHolder, public RasterSurface {
public:
    OwnedRasterSurface(int width, int height)
        : ImageHolder{QImage(width, height, QImage::Format_RGB32)}, RasterSurface(Owned) {}
};

struct PixelImageHolder {
    PixelImage Owned;
};
class OwnedPixelSurface : private PixelImageHolder, public PixelSurface {
public:
    OwnedPixelSurface(int width, int height)
        : PixelImageHolder{MakePixelImage(width, height)}, PixelSurface(Owned) {}
};

class SurfaceConformance : public ::testing::TestWithParam<SurfaceFactory> {};

TEST_P(SurfaceConformance, NewSurfaceHasBlackPenOfWidthOneWhiteBrushAndWindowTextFont) {
    const auto surface = GetParam().Make(31, 17);
    EXPECT_EQ(surface->Width(), 31);
    EXPECT_EQ(surface->Height(), 17);
    EXPECT_EQ(surface->Pen.Color(), clBlack);
    EXPECT_EQ(surface->Pen.Width(), 1);
    EXPECT_EQ(surface->Brush.Color(), clWhite);
    EXPECT_EQ(surface->Font.Color(), clWindowText);
}

TEST_P(SurfaceConformance, SettingsStayThroughDrawingUntilChanged) {
    const auto surface = GetParam().Make(31, 17);
    surface->Pen.SetColor(clRed);
    surface->Pen.SetWidth(3);
    surface->Brush.SetColor(clRed);
    surface->Font.SetColor(clRed);

    surface->Rectangle(0, 0, 31, 17);
    surface->MoveTo(1, 1);
    surface->LineTo(20, 9);
    surface->TextOut(2, 2, "5E-1");

    EXPECT_EQ(surface->Pen.Color(), clRed);
    EXPECT_EQ(surface->Pen.Width(), 3);
    EXPECT_EQ(surface->Brush.Color(), clRed);
    EXPECT_EQ(surface->Font.Color(), clRed);
}

// The diagrams read the unit's flags once per block of curve points and take
// any fault there for one of their own, so no step of a surface may leave a
// flag set: not for coordinates far beyond the image, empty rectangles,
// widths from 0 to 6, nor texts in or out of the image.
TEST_P(SurfaceConformance, LeavesNoArithmeticFaultFlagSet) {
    const auto surface = GetParam().Make(40, 30);
    const int coordinates[] = {INT32_MIN, -1000000, -7, 0, 17, 39, 40, 1000000, INT32_MAX};
    x87::resetToStartState();
    // the first step that leaves a flag is named, and ends the test
    const auto noFlagAfter = [](const char* step, int width, int a, int b) {
        const bool pending = x87::faultPending();
        x87::resetToStartState();
        if (!pending)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << step << " with pen width " << width << " at " << a << ", " << b
               << " left a fault flag set";
    };
    for (int width = 0; width <= 6; ++width) {
        surface->Pen.SetWidth(width);
        for (const int a : coordinates)
            for (const int b : coordinates) {
                surface->Rectangle(a, b, 20, 15);
                ASSERT_TRUE(noFlagAfter("Rectangle", width, a, b));
                surface->MoveTo(20, 15);
                surface->LineTo(a, b);
                surface->LineTo(b, a);
                surface->LineTo(b, a);
                ASSERT_TRUE(noFlagAfter("LineTo", width, a, b));
                surface->TextOut(a, b, "1E+0");
                surface->TextOut(b, a, "");
                ASSERT_TRUE(noFlagAfter("TextOut", width, a, b));
            }
    }
}

const SurfaceFactory kFactories[] = {
    {"Recording", [](int w, int h) { return std::make_unique<RecordingSurface>(w, h); }},
    {"Null", [](int w, int h) { return std::make_unique<NullSurface>(w, h); }},
    {"Raster", [](int w, int h) { return std::make_unique<OwnedRasterSurface>(w, h); }},
    {"Pixel", [](int w, int h) { return std::make_unique<OwnedPixelSurface>(w, h); }},
    {"Svg", [](int w, int h) { return std::make_unique<SvgSurface>(w, h, RasterTextMetrics()); }},
};

INSTANTIATE_TEST_SUITE_P(AllSurfaces, SurfaceConformance, ::testing::ValuesIn(kFactories),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(RecordingSurface, KeepsStepsInOrderWithArgumentsAndTheStateInForce) {
    RecordingSurface surface(100, 50);
    surface.MoveTo(3, 4);
    surface.Pen.SetWidth(2);
    surface.LineTo(9, 4);
    surface.TextOut(1, 2, "1E+3");

    const auto& ops = surface.Ops();
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_EQ(ops[0].Kind, SurfaceOpKind::MoveTo);
    EXPECT_EQ(ops[0].To, (Point{3, 4}));
    EXPECT_EQ(ops[1].Kind, SurfaceOpKind::PenWidth);
    EXPECT_EQ(ops[1].State.PenWidth, 2);
    EXPECT_EQ(ops[2].Kind, SurfaceOpKind::LineTo);
    EXPECT_EQ(ops[2].From, (Point{3, 4}));
    EXPECT_EQ(ops[2].To, (Point{9, 4}));
    EXPECT_EQ(ops[2].State.PenWidth, 2);
    EXPECT_EQ(ops[3].Kind, SurfaceOpKind::TextOut);
    EXPECT_EQ(surface.TextOf(ops[3]), "1E+3");
    EXPECT_EQ(surface.PenPos(), (Point{1 + 4 * RecordingSurface::kRecordedCharWidth, 2}));
}

}  // namespace
}  // namespace fg
