// The yardstick of the exporter's two PNG files: what a plain C++ program
// takes for the same work, written without care for speed. It computes the
// window's default chain (PT1 with Kp 2 and T1 20E-3, DT1 with KD 5E-2 and
// T1 1E-4) over the two diagrams' sweeps in long double with the C
// library's functions (3701 Bode frequencies, 951 Nyquist frequencies,
// stepped as the exporter steps them), draws a grid, axes and the curve
// into RGB images of the exporter's default sizes with lines set pixel by
// pixel, and writes them with libpng at its default settings, as
// DIR/bode.png and DIR/nyquist.png.
// Usage: naive_two_pngs DIR. Exits 1 when a file cannot be written.
#include <png.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Complex = std::complex<long double>;

constexpr long double kKp = 2.0L, kT1 = 20e-3L, kKd = 5e-2L, kT1d = 1e-4L;

Complex chain(long double omega) {
    const Complex jw(0.0L, omega);
    return kKp / (1.0L + jw * kT1) * (kKd * jw / (1.0L + jw * kT1d));
}

struct Image {
    Image(int width, int height)
        : Width(width), Height(height), Rgb(std::size_t(width) * height * 3, 0xFF) {}
    void Set(int x, int y, unsigned colour) {
        if (x < 0 || y < 0 || x >= Width || y >= Height)
            return;
        unsigned char* p = &Rgb[(std::size_t(y) * Width + x) * 3];
        p[0] = colour >> 16;
        p[1] = colour >> 8;
        p[2] = colour;
    }
    // Bresenham, one pixel at a time
    void Line(int x0, int y0, int x1, int y1, unsigned colour) {
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int error = dx + dy;
        for (;;) {
            Set(x0, y0, colour);
            if (x0 == x1 && y0 == y1)
                return;
            const int e2 = 2 * error;
            if (e2 >= dy) {
                error += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                error += dx;
                y0 += sy;
            }
        }
    }
    int Width, Height;
    std::vector<unsigned char> Rgb;
};

bool writePng(const Image& image, const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image.Width, image.Height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.Height; ++y)
        png_write_row(png, &image.Rgb[std::size_t(y) * image.Width * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// The Bode magnitude over ω = 1, 2, … 1000, then steps of 10, 100, 1000
// up to 1001000: 3701 points, a decade 66 pixels wide, 20 dB 50 pixels high.
Image bode() {
    Image image(433, 441);
    const int x0 = 50, y0 = 210, decade = 66;
    for (int d = 0; d <= 6; ++d)
        image.Line(x0 + d * decade, 0, x0 + d * decade, image.Height - 1, 0xC0C0C0);
    for (int y = y0 % 50; y < image.Height; y += 50)
        image.Line(0, y, image.Width - 1, y, 0xC0C0C0);
    image.Line(x0, 0, x0, image.Height - 1, 0x000000);
    image.Line(0, y0, image.Width - 1, y0, 0x000000);
    long double omega = 0.0L;
    int lastX = 0, lastY = 0;
    for (int i = 0; i < 3701; ++i) {
        omega += omega < 1000.0L ? 1.0L : omega < 10000.0L ? 10.0L : omega < 100000.0L ? 100.0L : 1000.0L;
        const long double db = 20.0L * log10l(std::abs(chain(omega)));
        const int x = x0 + int(lrintl(log10l(omega) * decade));
        const int y = y0 - int(lrintl(db * 2.5L));
        if (i > 0)
            image.Line(lastX, lastY, x, y, 0xFF0000);
        lastX = x;
        lastY = y;
    }
    return image;
}

// The Nyquist locus from 0.02 in the exporter's bands (0.02 below 10, then
// 1, 10, 100, 1000 and 10000 from 100000 on) up to the first frequency
// above 10^6: 951 points, 1 at 60 pixels.
Image nyquist() {
    Image image(450, 441);
    const int cx = 100, cy = 220, unit = 60;
    for (int k = -3; k <= 5; ++k) {
        image.Line(cx + k * unit, 0, cx + k * unit, image.Height - 1, 0xC0C0C0);
        image.Line(0, cy + k * unit, image.Width - 1, cy + k * unit, 0xC0C0C0);
    }
    image.Line(cx, 0, cx, image.Height - 1, 0x000000);
    image.Line(0, cy, image.Width - 1, cy, 0x000000);
    long double omega = 0.0L;
    int lastX = 0, lastY = 0;
    int points = 0;
    while (omega <= 1000000.0L) {
        // the band by the step's index, so that long double's sums of 0.02 stay in it
        omega = points < 501 ? (points + 1) * 0.02L
                             : omega + (omega < 100.0L ? 1.0L : omega < 1000.0L ? 10.0L
                                        : omega < 10000.0L ? 100.0L : omega < 100000.0L ? 1000.0L : 10000.0L);
        const Complex g = chain(omega);
        const long double magnitude = std::abs(g), phase = atan2l(g.imag(), g.real());
        const int x = cx + int(lrintl(magnitude * cosl(phase) * unit));
        const int y = cy - int(lrintl(magnitude * sinl(phase) * unit));
        if (points > 0)
            image.Line(lastX, lastY, x, y, 0x0000FF);
        lastX = x;
        lastY = y;
        ++points;
    }
    if (points != 951) {
        std::fprintf(stderr, "naive_two_pngs: %d Nyquist points, not 951\n", points);
        std::exit(1);
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: naive_two_pngs DIR\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    const bool written = writePng(bode(), folder + "/bode.png") && writePng(nyquist(), folder + "/nyquist.png");
    return written ? 0 : 1;
}
