// Writes the canvas font's glyphs as this machine's desktop rasteriser
// makes them (QPainter, CanvasFont(): unhinted, no antialiasing) into the
// data file the Qt-free pixel surface carries (diagrams/pixmap/
// canvas_glyphs.inc), so that it paints a text's pixels as RasterSurface
// does, without Qt and without the font.
//
// What it finds out and carries:
//   - each character's advance, in 1/64 pixel (Qt lays glyphs out on that
//     grid: advances of an unhinted face are fractional);
//   - each pair's kerning, in 1/64 pixel: Qt shapes with the face's pair
//     kerning, so a glyph stands at the sum of the advances before it plus
//     the adjustments of the pairs before it;
//   - each character's ink: painted alone with its origin on a whole pixel.
//     QPainter puts a glyph of this face at the pixel its position's floor
//     names, the same image at any fraction, so one image per character
//     tells every position;
//   - the face's height and ascent: a text's cell and baseline.
//
// Usage: canvas_glyphs_generator OUTPUT  (writes OUTPUT whole, or fails)
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "headless.h"
#include "raster_surface.h"

namespace {

// Every character the program's pages can hold and a margin around them:
// printable ASCII, Latin-1 (the German letters, °, ±, ·, ×, µ, ²), Greek
// (ω, φ, Φ, δ, π), the Arabic decimal and thousands separators a locale
// may give, and the typographic and mathematical signs and the marks
// (○, ■, …) the labels and legends use. Characters the face lacks are left out (they take the
// fallback).
std::vector<char32_t> candidateCharacters() {
    std::vector<char32_t> set;
    for (char32_t c = 0x20; c <= 0x7E; ++c)
        set.push_back(c);
    for (char32_t c = 0xA0; c <= 0xFF; ++c)
        if (c != 0xAD)  // the soft hyphen: Qt lays it out as no glyph
            set.push_back(c);
    for (char32_t c = 0x391; c <= 0x3A9; ++c)
        set.push_back(c);
    for (char32_t c = 0x3B1; c <= 0x3C9; ++c)
        set.push_back(c);
    for (const char32_t c : {0x066B, 0x066C, 0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D,
                             0x201E, 0x2022, 0x2026, 0x2032, 0x2033, 0x2190, 0x2191, 0x2192,
                             0x2193, 0x2194, 0x21D2, 0x2202, 0x2211, 0x2212, 0x221A, 0x221E,
                             0x2220, 0x2248, 0x2260, 0x2264, 0x2265, 0x22C5, 0x25A0, 0x25A1,
                             0x25AA, 0x25AB, 0x25B2, 0x25B3, 0x25BC, 0x25BD, 0x25CB, 0x25CF,
                             0xFFFD})
        set.push_back(c);
    return set;
}

QString stringOf(std::u32string_view text) {
    return QString::fromUcs4(text.data(), qsizetype(text.size()));
}

struct LaidOut {
    std::vector<quint32> Glyphs;
    std::vector<long> Positions;  // pen positions, 1/64 px
};

// The glyphs of a text as Qt lays it out.
LaidOut layOut(const QFont& font, std::u32string_view text) {
    QTextLayout layout(stringOf(text), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    LaidOut out;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (const quint32 glyph : run.glyphIndexes())
            out.Glyphs.push_back(glyph);
        for (const QPointF& at : run.positions())
            out.Positions.push_back(std::lround(at.x() * 64));
    }
    return out;
}

// Ligatures are carried as glyphs of their own, under codes from plane 15
// (private use), which no text of the program holds.
constexpr char32_t kFirstLigatureCode = 0xF0000;

[[noreturn]] void fail(const char* what, std::u32string_view text) {
    std::fprintf(stderr, "%s:", what);
    for (const char32_t c : text)
        std::fprintf(stderr, " U+%04X", unsigned(c));
    std::fprintf(stderr, "\n");
    std::exit(1);
}

long advanceOf(const QFont& font, std::u32string_view text) {
    const QFontMetricsF metrics(font);
    return std::lround(metrics.horizontalAdvance(stringOf(text)) * 64);
}

struct Ink {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<std::uint8_t> Rows;  // each row ⌈Width/8⌉ bytes, leftmost pixel in the top bit
};

// A glyph's ink painted alone, its origin at the top-left of a cell
// (baseline `ascent` below), as a box relative to that origin.
Ink inkOf(const QFont& font, int ascent, std::u32string_view text) {
    constexpr int kMargin = 32;
    QImage image(2 * kMargin + 32, 2 * kMargin + 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(kMargin, kMargin + ascent, stringOf(text));
    }
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) >= 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    Ink ink;
    if (right < 0)
        return ink;
    if (left == 0 || top == 0 || right == image.width() - 1 || bottom == image.height() - 1)
        fail("glyph does not fit its probe image", text);
    ink.Left = left - kMargin;
    ink.Top = top - kMargin;
    ink.Width = right - left + 1;
    ink.Height = bottom - top + 1;
    const int rowBytes = (ink.Width + 7) / 8;
    ink.Rows.assign(std::size_t(rowBytes) * std::size_t(ink.Height), 0);
    for (int y = 0; y < ink.Height; ++y)
        for (int x = 0; x < ink.Width; ++x)
            if (qAlpha(image.pixel(left + x, top + y)) >= 128)
                ink.Rows[std::size_t(y * rowBytes + x / 8)] |= std::uint8_t(0x80 >> (x % 8));
    return ink;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: canvas_glyphs_generator OUTPUT\n");
        return 2;
    }
    fg::UseOffscreenPlatformUnlessAsked();
    QGuiApplication app(argc, argv);
    const QFont font = fg::CanvasFont();
    const QFontMetrics metrics(font);
    const QRawFont raw = QRawFont::fromFont(font);

    std::vector<char32_t> set;
    for (const char32_t c : candidateCharacters())
        if (raw.supportsCharacter(c))
            set.push_back(c);

    // each character's own glyph, and the ligatures Qt forms: of two
    // characters, and of such a pair and a third
    std::vector<quint32> glyphOfCharacter;
    for (const char32_t c : set) {
        const LaidOut alone = layOut(font, std::u32string(1, c));
        if (alone.Glyphs.size() != 1)
            fail("not one glyph", std::u32string(1, c));
        glyphOfCharacter.push_back(alone.Glyphs[0]);
    }
    std::vector<std::u32string> ligatures;
    for (std::size_t i = 0; i < set.size(); ++i)
        for (std::size_t j = 0; j < set.size(); ++j) {
            const std::u32string pair{set[i], set[j]};
            const LaidOut laid = layOut(font, pair);
            if (laid.Glyphs.size() == 1)
                ligatures.push_back(pair);
            else if (laid.Glyphs != std::vector<quint32>{glyphOfCharacter[i], glyphOfCharacter[j]})
                fail("pair not laid out as its characters' glyphs", pair);
        }
    for (std::size_t k = 0, pairs = ligatures.size(); k < pairs; ++k)
        for (const char32_t c : set) {
            const std::u32string triple = ligatures[k] + c;
            if (layOut(font, triple).Glyphs.size() == 1)
                ligatures.push_back(triple);
        }

    // the units a text is laid out in: characters and ligatures
    std::vector<std::pair<char32_t, std::u32string>> units;
    for (const char32_t c : set)
        units.push_back({c, std::u32string(1, c)});
    for (std::size_t k = 0; k < ligatures.size(); ++k)
        units.push_back({kFirstLigatureCode + char32_t(k), ligatures[k]});

    std::map<char32_t, quint32> unitGlyph;
    for (const auto& [code, text] : units)
        unitGlyph[code] = layOut(font, text).Glyphs.at(0);

    std::ostringstream out;
    out << "// Generated by canvas_glyphs_generator from the canvas font as the desktop\n"
           "// rasteriser paints it (" << raw.familyName().toStdString() << ' '
        << raw.styleName().toStdString() << ", " << font.pixelSize()
        << " px, unhinted, no antialiasing). Do not edit; regenerate.\n\n";
    out << "constexpr int kCarriedFontHeight = " << metrics.height() << ";\n";
    out << "constexpr int kCarriedFontAscent = " << metrics.ascent() << ";\n\n";

    std::vector<Ink> inks;
    out << "constexpr CarriedGlyph kCarriedGlyphs[] = {\n"
           "    // code, advance (1/64 px), left, top, width, height, first ink byte\n";
    std::size_t inkAt = 0;
    for (const auto& [code, text] : units) {
        const Ink ink = inkOf(font, metrics.ascent(), text);
        out << "    {0x" << std::hex << unsigned(code) << std::dec << ", " << advanceOf(font, text)
            << ", " << ink.Left << ", " << ink.Top << ", " << ink.Width << ", " << ink.Height
            << ", " << inkAt << "},\n";
        inkAt += ink.Rows.size();
        inks.push_back(ink);
    }
    out << "};\n\n";

    out << "constexpr std::uint8_t kCarriedInk[] = {";
    std::size_t written = 0;
    for (const Ink& ink : inks)
        for (const std::uint8_t byte : ink.Rows) {
            out << (written % 16 == 0 ? "\n    " : " ") << unsigned(byte) << ',';
            ++written;
        }
    out << "\n};\n\n";

    // longest first, as a text is matched against them
    out << "constexpr CarriedLigature kCarriedLigatures[] = {\n"
           "    // code, characters\n";
    for (std::size_t k = ligatures.size(); k-- > 0;) {
        out << "    {0x" << std::hex << unsigned(kFirstLigatureCode + k) << ", {";
        for (std::size_t i = 0; i < 3; ++i)
            out << (i ? ", " : "") << "0x" << unsigned(i < ligatures[k].size() ? ligatures[k][i] : 0);
        out << std::dec << "}},\n";
    }
    out << "};\n\n";

    // the pairs of units whose second glyph Qt moves off the first one's
    // advance; a pair that Qt lays out otherwise (into a longer ligature)
    // never meets
    out << "constexpr CarriedKerning kCarriedKerning[] = {\n"
           "    // first, second, adjustment (1/64 px)\n";
    std::size_t pairs = 0;
    for (const auto& [firstCode, first] : units) {
        const long advance = advanceOf(font, first);
        for (const auto& [secondCode, second] : units) {
            const LaidOut laid = layOut(font, first + second);
            if (laid.Glyphs != std::vector<quint32>{unitGlyph[firstCode], unitGlyph[secondCode]})
                continue;
            if (laid.Positions[1] - laid.Positions[0] != advance) {
                out << "    {0x" << std::hex << unsigned(firstCode) << ", 0x"
                    << unsigned(secondCode) << std::dec << ", "
                    << laid.Positions[1] - laid.Positions[0] - advance << "},\n";
                ++pairs;
            }
        }
    }
    out << "};\n";

    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << out.str();
    file.close();
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::fprintf(stderr, "%zu characters, %zu ligatures, %zu ink bytes, %zu kerning pairs\n",
                 set.size(), ligatures.size(), written, pairs);
    return 0;
}
