// Pixel probes of the raster surface's painting rules.
#include <QImage>
#include <QRect>
#include <cstdlib>
#include <gtest/gtest.h>

#include "bode.h"
#include "../diagram_cases.h"
#include "nyquist.h"
#include "raster_surface.h"

namespace fg {
namespace {

constexpr QRgb kGreen = 0xFF00FF00;  // a colour no surface setting uses

QImage filledImage(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QRgb rgb(TColor color) { return ToQColor(color).rgb(); }

void setRedPen(DrawingSurface& surface, int width) {
    surface.Pen.SetColor(clRed);
    surface.Pen.SetWidth(width);
}

struct ThinLineCase {
    const char* Name;
    Point From;
    Point To;
};
void PrintTo(const ThinLineCase& c, std::ostream* os) { *os << c.Name; }

class RasterThinLine : public ::testing::TestWithParam<ThinLineCase> {};

// One pixel per step along the longer axis, the start painted, the end not.
TEST_P(RasterThinLine, PaintsEveryStepButTheEndPixel) {
    const ThinLineCase& c = GetParam();
    QImage image = filledImage(24, 24, kGreen);
    RasterSurface surface(image);
    surface.MoveTo(c.From.X, c.From.Y);
    surface.LineTo(c.To.X, c.To.Y);

    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += image.pixel(x, y) == rgb(clBlack);
    EXPECT_EQ(painted, std::max(std::abs(c.To.X - c.From.X), std::abs(c.To.Y - c.From.Y)));
    EXPECT_EQ(image.pixel(c.From.X, c.From.Y), rgb(clBlack));
    EXPECT_EQ(image.pixel(c.To.X, c.To.Y), kGreen);
    EXPECT_EQ(surface.PenPos(), c.To);
}

const ThinLineCase kThinLines[] = {
    {"rightwards", {2, 5}, {20, 5}},
    {"leftwards", {20, 5}, {2, 5}},
    {"downwards", {7, 1}, {7, 22}},
    {"upwards", {7, 22}, {7, 1}},
    {"diagonal", {1, 1}, {21, 21}},
    {"shallow", {1, 3}, {22, 9}},
    {"steep_backwards", {18, 22}, {12, 2}},
};
INSTANTIATE_TEST_SUITE_P(EndPixelLeftOut, RasterThinLine, ::testing::ValuesIn(kThinLines),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(RasterSurface, LineReachingFarBeyondTheImageIsClipped) {
    QImage image = filledImage(20, 10, kGreen);
    RasterSurface surface(image);
    surface.MoveTo(-2000000000, 4);
    surface.LineTo(2000000000, 4);
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(image.pixel(x, 4), rgb(clBlack)) << "x = " << x;
    EXPECT_EQ(image.pixel(0, 3), kGreen);
    EXPECT_EQ(image.pixel(0, 5), kGreen);
}

TEST(RasterSurface, RectangleFillsWithBrushAndOutlinesOutermostPixelsWithPen) {
    QImage image = filledImage(20, 10, kGreen);
    RasterSurface surface(image);
    surface.Rectangle(0, 0, 20, 10);

    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool edge = x == 0 || x == 19 || y == 0 || y == 9;
            EXPECT_EQ(image.pixel(x, y), rgb(edge ? clBlack : clWhite)) << x << "," << y;
        }
}

TEST(RasterSurface, ThreePixelPenPaintsThreeRowsWithRoundEnds) {
    QImage image = filledImage(30, 20, kGreen);
    RasterSurface surface(image);
    setRedPen(surface, 3);
    surface.MoveTo(8, 10);
    surface.LineTo(20, 10);

    const QRgb red = rgb(clRed);
    for (int x = 8; x <= 20; ++x) {
        EXPECT_EQ(image.pixel(x, 8), kGreen) << x;
        EXPECT_EQ(image.pixel(x, 9), red) << x;
        EXPECT_EQ(image.pixel(x, 10), red) << x;
        EXPECT_EQ(image.pixel(x, 11), red) << x;
        EXPECT_EQ(image.pixel(x, 12), kGreen) << x;
    }
    // the round ends reach one pixel beyond each end point, no further
    EXPECT_EQ(image.pixel(7, 10), red);
    EXPECT_EQ(image.pixel(21, 10), red);
    EXPECT_EQ(image.pixel(6, 10), kGreen);
    EXPECT_EQ(image.pixel(22, 10), kGreen);
}

// A wide line of no length paints its round end, a 3 × 3 block; repeating
// it paints it again when something else has changed the image meanwhile.
TEST(RasterSurface, WideLineOfNoLengthPaintsItsEndEvenAfterTheImageChanged) {
    QImage image = filledImage(12, 12, kGreen);
    RasterSurface surface(image);
    setRedPen(surface, 3);
    surface.MoveTo(5, 5);
    surface.LineTo(5, 5);
    EXPECT_EQ(image.pixel(4, 4), rgb(clRed));
    EXPECT_EQ(image.pixel(6, 6), rgb(clRed));
    EXPECT_EQ(image.pixel(7, 5), kGreen);

    image.fill(kGreen);
    surface.LineTo(5, 5);
    EXPECT_EQ(image.pixel(5, 5), rgb(clRed));
    EXPECT_EQ(image.pixel(6, 4), rgb(clRed));
}

TEST(RasterSurface, TwoPixelPenPaintsTwoRows) {
    QImage image = filledImage(30, 20, kGreen);
    RasterSurface surface(image);
    surface.Pen.SetWidth(2);
    surface.MoveTo(5, 10);
    surface.LineTo(25, 10);

    int rows = 0;
    for (int y = 0; y < 20; ++y)
        rows += image.pixel(15, y) == rgb(clBlack);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(image.pixel(15, 10), rgb(clBlack));
}

TEST(RasterSurface, TextSitsOnOpaqueBrushBackgroundAndMovesThePositionToItsEnd) {
    QImage image = filledImage(60, 30, kGreen);
    RasterSurface surface(image);
    surface.Font.SetColor(clRed);
    surface.TextOut(4, 6, "5E+3");

    const Point end = surface.PenPos();
    ASSERT_EQ(end.Y, 6);
    ASSERT_GT(end.X, 4 + 4 * 4);  // four glyphs of a 13-pixel face
    int ink = 0;
    int background = 0;
    for (int y = 6; y < 6 + 13; ++y)
        for (int x = 4; x < end.X; ++x) {
            ink += image.pixel(x, y) == rgb(clRed);
            background += image.pixel(x, y) == rgb(clWhite);
        }
    EXPECT_GT(ink, 20);
    EXPECT_EQ(ink + background, (end.X - 4) * 13);
    EXPECT_EQ(image.pixel(4, 6), rgb(clWhite));
    // nothing outside the text's cell
    EXPECT_EQ(image.pixel(3, 6), kGreen);
    EXPECT_EQ(image.pixel(4, 5), kGreen);
    EXPECT_EQ(image.pixel(end.X, 6), kGreen);
}

// The measures an SVG surface takes from the raster are those of the cells
// TextOut paints: Advance × Height at the text's position, the glyphs
// standing on the baseline Ascent below the top (none of these texts has a
// descender), the position moved on by the advance.
TEST(RasterTextMetrics, AreTheCellsTextOutPaints) {
    const SvgTextMetrics metrics = RasterTextMetrics();
    for (const char* text : {"1E+0", "5E-3", "\xC3\x9C" "berlauf"}) {
        SCOPED_TRACE(text);
        QImage image = filledImage(120, 40, kGreen);
        RasterSurface surface(image);
        surface.TextOut(10, 7, text);

        QRect cell;
        int lowestInk = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != kGreen)
                    cell |= QRect(x, y, 1, 1);
                if (image.pixel(x, y) == rgb(clBlack))
                    lowestInk = y;
            }
        EXPECT_EQ(cell, QRect(10, 7, metrics.Advance(text), metrics.Height));
        EXPECT_EQ(lowestInk, 7 + metrics.Ascent - 1);
        EXPECT_EQ(surface.PenPos(), (Point{10 + metrics.Advance(text), 7}));
    }
}

// Every point of the curve, as a recording of the same run places it, is
// painted red where it lies inside the image.
void expectCurvePointsRed(const QImage& image, const RecordingSurface& recording) {
    const std::vector<Point> points = testing::curvePoints(recording);
    ASSERT_FALSE(points.empty());
    for (const Point& p : points) {
        if (image.rect().contains(p.X, p.Y)) {
            EXPECT_EQ(image.pixel(p.X, p.Y), rgb(clRed)) << p.X << "," << p.Y;
        }
    }
}

// The window's start-up chain drawn into an image and onto `recording`.
QImage drawDefaults(testing::DrawRoutine draw, RecordingSurface& recording) {
    QImage image = filledImage(recording.Width(), recording.Height(), kGreen);
    RasterSurface surface(image);
    draw(surface, testing::kDefaultChain, testing::defaultParams());
    draw(recording, testing::kDefaultChain, testing::defaultParams());
    return image;
}

TEST(RasterSurface, DefaultBodeShowsFrameGridAndRedCurve) {
    RecordingSurface recording(433, 441);
    const QImage image = drawDefaults(DrawBode, recording);

    EXPECT_EQ(image.pixel(0, 0), rgb(clBlack));       // frame
    EXPECT_EQ(image.pixel(432, 440), rgb(clBlack));
    EXPECT_EQ(image.pixel(116, 400), rgb(clBlack));   // 1E+1 frequency line
    EXPECT_EQ(image.pixel(300, 74), rgb(clBlack));    // 1E+2 decade line
    EXPECT_EQ(image.pixel(400, 209), rgb(clBlack));   // 1E+0 line, 2 pixels wide
    EXPECT_EQ(image.pixel(400, 210), rgb(clBlack));
    EXPECT_EQ(image.pixel(200, 300), rgb(clWhite));
    expectCurvePointsRed(image, recording);
}

TEST(RasterSurface, DefaultNyquistShowsAxesAndRedLocus) {
    RecordingSurface recording(450, 441);
    const QImage image = drawDefaults(DrawNyquist, recording);

    EXPECT_EQ(image.pixel(0, 0), rgb(clBlack));       // frame
    EXPECT_EQ(image.pixel(225, 10), rgb(clBlack));    // vertical axis
    EXPECT_EQ(image.pixel(10, 220), rgb(clBlack));    // horizontal axis
    EXPECT_EQ(image.pixel(100, 100), rgb(clWhite));
    expectCurvePointsRed(image, recording);
}

}  // namespace
}  // namespace fg
