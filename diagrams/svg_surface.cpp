/*
 * Turns drawing calls into SVG markup, appended to m_body in call order so that later elements
 * cover earlier ones. Consecutive lines are gathered into one open element, a path for thin pens
 * or a polyline for wider ones, which is written out when a call arrives that cannot continue it.
 * Rectangle and TextOut therefore close the open element before adding their own markup. Document
 * wraps the body in a header and a clip and adds the still open element without ending it. The
 * helpers form numbers from integers and turn text bytes into valid XML characters.
 */
#include "svg_surface.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "pen_geometry.h"
#include "recording_surface.h"

namespace fg {

namespace {

using Int128 = PathInteger;

// Numbers are formed by hand: the C library's conversions follow the
// process's locale, which a Qt program sets from the environment, and a
// decimal comma would break the document.
void appendInteger(std::string& out, Int128 value) {
    if (value < 0) {
        out += '-';
        value = -value;
    }
    // A 128-bit integer has at most 39 decimal digits, so 40 places suffice. Digits come out
    // lowest first and are copied back in reverse; the do loop runs once even for 0, which gives
    // "0".
    char digits[40];
    int count = 0;
    do {
        digits[count++] = char('0' + int(value % 10));
        value /= 10;
    } while (value != 0);
    while (count > 0)
        out += digits[--count];
}

// halves / 2, as an integer or with ".5".
void appendHalves(std::string& out, Int128 halves) {
    // The sign is written apart from the number because division drops it for small values: -1
    // halves gives a whole part of 0, and the output must be "-0.5".
    const bool negative = halves < 0;
    const Int128 magnitude = negative ? -halves : halves;
    if (negative && magnitude != 0)
        out += '-';
    appendInteger(out, magnitude / 2);
    if (magnitude % 2 != 0)
        out += ".5";
}

// numerator / denominator (denominator > 0): exactly when it is a whole or
// half number, otherwise rounded to three decimals.
void appendRatio(std::string& out, Int128 numerator, Int128 denominator) {
    if ((2 * numerator) % denominator == 0) {
        appendHalves(out, 2 * numerator / denominator);
        return;
    }
    const bool negative = numerator < 0;
    const Int128 magnitude = negative ? -numerator : numerator;
    // Adding half the denominator before dividing rounds to the nearest thousandth: 2/3 gives
    // (4000 + 3) / 6 = 667, written "0.667". The sign is put on afterwards, and only if something
    // other than 0 remains, so -1/3000 becomes "0" and not "-0".
    const Int128 thousandths = (2 * magnitude * 1000 + denominator) / (2 * denominator);
    if (negative && thousandths != 0)
        out += '-';
    appendInteger(out, thousandths / 1000);
    const int fraction = int(thousandths % 1000);
    // The fraction needs its leading zeros but not its trailing ones: 1/20 is 50 thousandths, the
    // digits "050" shrink to "05", and the result is "0.05". If rounding carries to a whole
    // number, as 29999/10000 does to 3000 thousandths, no point is written.
    std::string digits = {char('0' + fraction / 100), char('0' + fraction / 10 % 10),
                          char('0' + fraction % 10)};
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    if (!digits.empty())
        out += '.' + digits;
}

// Leaves the value's quote open; the caller writes the value and the closing quote.
void openAttribute(std::string& out, const char* name) {
    out += ' ';
    out += name;
    out += "=\"";
}

void appendAttribute(std::string& out, const char* name, Int128 value) {
    openAttribute(out, name);
    appendInteger(out, value);
    out += '"';
}

void appendHalvesAttribute(std::string& out, const char* name, Int128 halves) {
    openAttribute(out, name);
    appendHalves(out, halves);
    out += '"';
}

void appendColorAttribute(std::string& out, const char* name, TColor color) {
    static constexpr char kHex[] = "0123456789abcdef";
    // TColor keeps red in its lowest byte while SVG wants red first, so the channels are taken
    // from the low end up: 0xA00000 becomes "#0000a0".
    const unsigned rgb[] = {color & 0xFFu, (color >> 8) & 0xFFu, (color >> 16) & 0xFFu};
    openAttribute(out, name);
    out += '#';
    for (unsigned channel : rgb) {
        out += kHex[channel >> 4];
        out += kHex[channel & 0xF];
    }
    out += '"';
}

void appendStroke(std::string& out, TColor color, int penWidth) {
    appendColorAttribute(out, "stroke", color);
    appendAttribute(out, "stroke-width", StrokeWidth(penWidth));
}

void appendFraction(std::string& out, const PathFraction& value) {
    appendRatio(out, value.Numerator, value.Denominator);
}

// --- Text as character data --------------------------------------------------

constexpr char32_t kReplacement = 0xFFFD;

// The code point of the valid UTF-8 sequence at `text[i]`, advancing `i`
// past it; an invalid byte gives U+FFFD and advances by one.
char32_t decodeUtf8(std::string_view text, std::size_t& i) {
    // Reads through unsigned char because plain char may be signed, and a lead byte such as 0xC3
    // would then fail the mask tests. The caller must pass an index inside the text.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int length = 0;
    char32_t code = 0;
    // The smallest code point that needs a sequence of this length; anything below it is an
    // overlong form. The bytes C0 80 decode to 0, which is below 0x80, and are refused.
    char32_t lowest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, lowest = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    if (i + std::size_t(length) > text.size()) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k < length; ++k) {
        const unsigned next = byte(i + std::size_t(k));
        if ((next & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so the byte that broke the sequence is decoded
            // afresh: C3 41 gives U+FFFD and then "A", and a markup character in that place still
            // gets escaped.
            ++i;
            return kReplacement;
        }
        // Each continuation byte adds six bits: for C3 A9 the lead leaves 3, and 3 × 64 + 0x29
        // gives U+00E9.
        code = (code << 6) | (next & 0x3F);
    }
    // overlong forms, surrogates and values beyond Unicode are not UTF-8
    if (code < lowest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
        ++i;
        return kReplacement;
    }
    i += std::size_t(length);
    return code;
}

// Does not check its argument; appendCharacterData hands it only characters that passed isXmlChar,
// or U+FFFD.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Whether XML 1.0 can carry the character at all.
bool isXmlChar(char32_t code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

void appendCharacterData(std::string& out, std::string_view text) {
    // The loop has no step of its own: decodeUtf8 moves the index on by at least one byte, also
    // for invalid input, so it ends.
    for (std::size_t i = 0; i < text.size();) {
        const char32_t code = decodeUtf8(text, i);
        switch (code) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // as references, so that a parser neither folds nor drops them
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: appendUtf8(out, isXmlChar(code) ? code : kReplacement); break;
        }
    }
}

}  // namespace

SvgSurface::SvgSurface(int width, int height, SvgTextMetrics metrics)
    : m_width(width), m_height(height), m_metrics(std::move(metrics)) {}

int SvgSurface::advanceOf(std::string_view text) const {
    if (m_metrics.Advance)
        return m_metrics.Advance(text);
    // Without a measuring function the width is a fixed amount per byte, not per character, so a
    // two-byte UTF-8 character counts twice.
    return RecordingSurface::kRecordedCharWidth * int(text.size());
}

void SvgSurface::Rectangle(int x1, int y1, int x2, int y2) {
    // Lines drawn so far must enter the body first, or the rectangle would lie beneath them
    // instead of above. The current position is left as it was.
    closeOpenElement();
    if (!SortRectangleCorners(x1, y1, x2, y2))
        return;

    // Widened before subtracting, since the distance between two int coordinates can exceed the
    // range of int.
    const Int128 width = Int128(x2) - x1;
    const Int128 height = Int128(y2) - y1;
    const int penWidth = StrokeWidth(Pen.Width());
    std::string& out = m_body;

    // the stroke along the outermost pixels' centres, the fill inside it
    if (width >= 2 && height >= 2) {
        out += "<rect";
        appendHalvesAttribute(out, "x", PenPathHalves(x1, penWidth));
        appendHalvesAttribute(out, "y", PenPathHalves(y1, penWidth));
        // The path runs from pixel centre to pixel centre: a rectangle from x1 = 0 to x2 = 10
        // covers columns 0 to 9, whose centres are 9 apart.
        appendAttribute(out, "width", width - 1);
        appendAttribute(out, "height", height - 1);
        appendColorAttribute(out, "fill", Brush.Color());
        appendStroke(out, Pen.Color(), penWidth);
        out += " stroke-linejoin=\"round\"/>\n";
        return;
    }

    // one pixel wide or high: the outline's path has no inside
    const auto fullRect = [&](TColor color) {
        out += "<rect";
        appendAttribute(out, "x", x1);
        appendAttribute(out, "y", y1);
        appendAttribute(out, "width", width);
        appendAttribute(out, "height", height);
        appendColorAttribute(out, "fill", color);
        out += "/>\n";
    };
    // With a thin pen the outline covers every pixel of such a strip, so the brush colour would
    // never show.
    if (IsThinPen(penWidth)) {
        fullRect(Pen.Color());
        return;
    }
    // A wide pen strokes a single line from the first pixel to the last over the brush's fill. For
    // a 1 × 1 rectangle that line has no length, and its round cap paints it as a dot.
    fullRect(Brush.Color());
    out += "<path d=\"M";
    appendHalves(out, PenPathHalves(x1, penWidth));
    out += ' ';
    appendHalves(out, PenPathHalves(y1, penWidth));
    out += 'L';
    appendHalves(out, PenPathHalves(x2 - 1, penWidth));
    out += ' ';
    appendHalves(out, PenPathHalves(y2 - 1, penWidth));
    out += '"';
    out += " fill=\"none\"";
    appendStroke(out, Pen.Color(), penWidth);
    out += " stroke-linecap=\"round\"/>\n";
}

void SvgSurface::MoveTo(int x, int y) {
    // A polyline joins all its points, so a move has to end it. A thin path can stay open, because
    // each of its segments stores its own start.
    if (m_openKind == OpenKind::Polyline)
        closeOpenElement();
    m_penPos = {x, y};
}

void SvgSurface::LineTo(int x, int y) {
    const Point from = m_penPos;
    const Point to{x, y};
    // Updated ahead of the early returns below, so that the position is right whichever branch is
    // taken.
    m_penPos = to;
    const int penWidth = Pen.Width();
    const TColor color = Pen.Color();

    if (IsThinPen(penWidth)) {
        // A thin line leaves its end pixel unpainted, so one without length paints nothing and
        // need not open an element.
        if (from == to)
            return;
        if (m_openKind != OpenKind::ThinPath || m_openColor != color) {
            closeOpenElement();
            m_openKind = OpenKind::ThinPath;
            m_openColor = color;
            m_openWidth = 1;
        }
        m_openSegments.push_back({from, to});
        return;
    }

    // Pen changes are noticed here rather than when they are set: a different colour or width
    // starts a new element. While a polyline goes on, its last point equals `from`, since whatever
    // else moves the position closes it; only a new one has to store its start.
    if (m_openKind != OpenKind::Polyline || m_openColor != color || m_openWidth != penWidth) {
        closeOpenElement();
        m_openKind = OpenKind::Polyline;
        m_openColor = color;
        m_openWidth = penWidth;
        m_openPoints.push_back(from);
    }
    std::vector<Point>& points = m_openPoints;
    if (to == points.back()) {
        if (points.size() == 1)
            points.push_back(to);  // a lone dot keeps its second point
        return;
    }
    // A dot is held as the same point twice. Replacing the second one keeps the polyline free of a
    // repeated point: A, A followed by a line to B becomes A, B.
    if (points.size() == 2 && points[0] == points[1])
        points[1] = to;  // the dot grows into a line
    else
        points.push_back(to);
}

void SvgSurface::TextOut(int x, int y, std::string_view text) {
    closeOpenElement();
    const int advance = advanceOf(text);
    // The position moves before the empty text returns, and is held within the coordinate range by
    // TextEnd.
    m_penPos = {TextEnd(x, advance), y};
    if (text.empty())
        return;

    std::string& out = m_body;
    // SVG text has no background of its own, so the opaque one is a rectangle in the brush colour,
    // written first to lie beneath the glyphs.
    if (advance > 0 && m_metrics.Height > 0) {
        out += "<rect";
        appendAttribute(out, "x", x);
        appendAttribute(out, "y", y);
        appendAttribute(out, "width", advance);
        appendAttribute(out, "height", m_metrics.Height);
        appendColorAttribute(out, "fill", Brush.Color());
        out += "/>\n";
    }
    out += "<text";
    appendAttribute(out, "x", x);
    // SVG places text by its baseline, while `y` is the top of the text, hence the ascent. The sum
    // is formed in the wide type so that it cannot overflow near the end of the int range.
    appendAttribute(out, "y", Int128(y) + m_metrics.Ascent);
    appendColorAttribute(out, "fill", Font.Color());
    out += " xml:space=\"preserve\">";
    appendCharacterData(out, text);
    out += "</text>\n";
}

// Writes to the string it is given and changes no state, so closeOpenElement can commit the
// element to the body while Document only adds it to its copy.
void SvgSurface::appendOpenElement(std::string& out) const {
    switch (m_openKind) {
    case OpenKind::None:
        return;
    case OpenKind::ThinPath:
        out += "<path d=\"";
        for (const Segment& segment : m_openSegments) {
            const ThinLineCentre centre = ThinLineCentreOf(segment.From, segment.To);
            out += 'M';
            appendFraction(out, centre.FromX);
            out += ' ';
            appendFraction(out, centre.FromY);
            out += 'L';
            appendFraction(out, centre.ToX);
            out += ' ';
            appendFraction(out, centre.ToY);
        }
        out += "\" fill=\"none\"";
        appendStroke(out, m_openColor, 1);
        out += " shape-rendering=\"crispEdges\"/>\n";
        return;
    case OpenKind::Polyline: {
        out += "<polyline points=\"";
        for (std::size_t i = 0; i < m_openPoints.size(); ++i) {
            if (i > 0)
                out += ' ';
            appendHalves(out, PenPathHalves(m_openPoints[i].X, m_openWidth));
            out += ',';
            appendHalves(out, PenPathHalves(m_openPoints[i].Y, m_openWidth));
        }
        out += "\" fill=\"none\"";
        appendStroke(out, m_openColor, m_openWidth);
        out += " stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n";
        return;
    }
    }
}

// Does nothing lasting when no element is open, so callers need not check. The markup has to be
// written before the lists it is built from are cleared.
void SvgSurface::closeOpenElement() {
    appendOpenElement(m_body);
    m_openKind = OpenKind::None;
    m_openSegments.clear();
    m_openPoints.clear();
}

// Can be called between drawing calls and more than once: the surface stays unchanged, and a line
// in progress can still be continued afterwards. Negative sizes become 0, as SVG allows no
// negative width or height.
std::string SvgSurface::Document() const {
    const int width = std::max(m_width, 0);
    const int height = std::max(m_height, 0);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
    appendAttribute(out, "width", width);
    appendAttribute(out, "height", height);
    out += " viewBox=\"0 0 ";
    appendInteger(out, width);
    out += ' ';
    appendInteger(out, height);
    out += "\">\n<defs><clipPath id=\"surface\"><rect";
    appendAttribute(out, "width", width);
    appendAttribute(out, "height", height);
    out += "/></clipPath></defs>\n";
    // The group applies the clip to everything drawn, which keeps the surface's rule that whatever
    // lies outside is cut off; the drawing calls therefore emit coordinates unclipped.
    out += "<g clip-path=\"url(#surface)\" font-family=\"'DejaVu Sans', sans-serif\" "
           "font-size=\"13\">\n";
    out += m_body;
    appendOpenElement(out);
    out += "</g>\n</svg>\n";
    return out;
}

}  // namespace fg
