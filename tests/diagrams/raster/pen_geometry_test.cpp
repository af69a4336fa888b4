// The vector geometry the SVG surface and the window's sharp painter draw
// with, against the pixels the raster surface paints.
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "pen_geometry.h"
#include "raster_surface.h"

namespace fg {
namespace {

// Paints a width-1 line on a white image and checks it against the band
// one pixel across the longer axis around the centre line: every painted
// pixel's centre lies within half a pixel of the centre line (ties, where
// the raster rounds, exactly half), every column (row) the band spans holds
// exactly one painted pixel, and nothing is painted outside the band's span.
void expectThinLineIsTheBand(Point from, Point to) {
    constexpr int kSize = 48;
    constexpr double kTie = 1e-9;  // a tie computed in doubles
    QImage image(kSize, kSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    RasterSurface surface(image);
    surface.MoveTo(from.X, from.Y);
    surface.LineTo(to.X, to.Y);

    const ThinLineCentre centre = ThinLineCentreOf(from, to);
    // Along the longer axis a, across it b.
    const auto along = [&](int x, int y) { return centre.AlongX ? x : y; };
    const auto across = [&](int x, int y) { return centre.AlongX ? y : x; };
    const double a0 = centre.AlongX ? centre.FromX.ToDouble() : centre.FromY.ToDouble();
    const double a1 = centre.AlongX ? centre.ToX.ToDouble() : centre.ToY.ToDouble();
    const double b0 = centre.AlongX ? centre.FromY.ToDouble() : centre.FromX.ToDouble();
    const double b1 = centre.AlongX ? centre.ToY.ToDouble() : centre.ToX.ToDouble();
    const auto centreAcrossAt = [&](double a) { return b0 + (a - a0) * (b1 - b0) / (a1 - a0); };

    std::vector<int> paintedPerLine(kSize, 0);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            if (image.pixel(x, y) == QColor(Qt::white).rgb())
                continue;
            const double a = along(x, y) + 0.5;
            ASSERT_GT(a, std::min(a0, a1)) << "pixel " << x << "," << y << " before the band";
            ASSERT_LT(a, std::max(a0, a1)) << "pixel " << x << "," << y << " beyond the band";
            ASSERT_LE(std::abs(across(x, y) + 0.5 - centreAcrossAt(a)), 0.5 + kTie)
                << "pixel " << x << "," << y << " off the band";
            ++paintedPerLine[std::size_t(along(x, y))];
        }
    for (int line = 0; line < kSize; ++line) {
        const double a = line + 0.5;
        const bool spanned = a > std::min(a0, a1) && a < std::max(a0, a1);
        EXPECT_EQ(paintedPerLine[std::size_t(line)], spanned ? 1 : 0) << "line " << line;
    }
}

TEST(PenGeometry, ThinLineBandCoversWhatTheRasterPaints) {
    const Point cases[][2] = {{{3, 5}, {40, 5}},  {{40, 5}, {3, 5}},   {{7, 2}, {7, 45}},
                              {{2, 2}, {30, 30}}, {{30, 2}, {2, 30}},  {{5, 9}, {44, 20}},
                              {{44, 20}, {5, 9}}, {{10, 3}, {17, 44}}, {{17, 44}, {10, 3}}};
    for (const auto& c : cases)
        expectThinLineIsTheBand(c[0], c[1]);

    std::mt19937 random(1315);
    std::uniform_int_distribution<int> coordinate(1, 46);
    for (int i = 0; i < 300; ++i) {
        const Point from{coordinate(random), coordinate(random)};
        const Point to{coordinate(random), coordinate(random)};
        if (from != to)
            expectThinLineIsTheBand(from, to);
    }
}

// A wide pen's path: through the pixel centres for an odd width, the
// top-left corners for an even one; a pen narrower than 1 paints as 1.
TEST(PenGeometry, WidePenPathAndStrokeWidth) {
    EXPECT_EQ(PenPathHalves(4, 3), 9);
    EXPECT_EQ(PenPathHalves(4, 2), 8);
    EXPECT_EQ(PenPathHalves(-4, 1), -7);
    EXPECT_EQ(PenPathHalves(4, 0), 9);
    EXPECT_EQ(StrokeWidth(0), 1);
    EXPECT_EQ(StrokeWidth(-3), 1);
    EXPECT_EQ(StrokeWidth(5), 5);
    EXPECT_TRUE(IsThinPen(0));
    EXPECT_TRUE(IsThinPen(1));
    EXPECT_FALSE(IsThinPen(2));
}

}  // namespace
}  // namespace fg
