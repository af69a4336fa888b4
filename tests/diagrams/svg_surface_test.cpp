// The SVG surface against the recording of the same drawing: the document
// is read back into surface steps, which must be the recorded ones.
#include "svg_surface.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <typeindex>
#include <vector>

#include "diagram_cases.h"
#include "draw_command.h"
#include "recording_surface.h"
#include "xml_reader.h"

namespace fg {
namespace {

using testing::ReadXml;
using testing::XmlElement;
using testing::XmlError;

// A TColor holds red in its lowest byte, so reading the bytes from the low end upwards gives
// #rrggbb: 0x0000FF becomes "#ff0000". Bits above the lowest 24 are ignored. The digits are lower
// case because the result is compared as plain text with the stroke and fill attributes of the
// document.
std::string colorText(TColor color) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = "#";
    for (unsigned channel : {color & 0xFFu, (color >> 8) & 0xFFu, (color >> 16) & 0xFFu}) {
        text += kHex[channel >> 4];
        text += kHex[channel & 0xF];
    }
    return text;
}

std::string pointText(long long x, long long y) {
    return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

// --- What was painted, as text lines ---------------------------------------
//
// "rect (x1,y1)-(x2,y2) pen #rrggbb w brush #rrggbb"
// "line (x1,y1)-(x2,y2) #rrggbb w"
// "text (x,y) 'text' font #rrggbb brush #rrggbb"

std::string rectLine(Point a, Point b, TColor pen, int width, TColor brush) {
    return "rect " + pointText(a.X, a.Y) + "-" + pointText(b.X, b.Y) + " pen " + colorText(pen) +
           " " + std::to_string(width) + " brush " + colorText(brush);
}
// The colour comes as text, unlike in rectLine, because a recording passes colorText of a TColor
// while the document's stroke attribute is handed over unchanged.
std::string lineLine(Point a, Point b, const std::string& color, int width) {
    return "line " + pointText(a.X, a.Y) + "-" + pointText(b.X, b.Y) + " " + color + " " +
           std::to_string(width);
}
std::string textLine(Point at, std::string_view text, const std::string& font,
                     const std::string& brush) {
    return "text " + pointText(at.X, at.Y) + " '" + std::string(text) + "' font " + font +
           " brush " + brush;
}

// The painting steps of a recording. A width-1 line of no length paints
// nothing. Consecutive wide lines with one pen, unbroken by a MoveTo, paint
// what their lines of some length paint, or a dot when none has a length.
std::vector<std::string> paintedByRecording(const RecordingSurface& recording) {
    std::vector<std::string> painted;
    // Wide LineTo steps not yet put into painted. They share one pen colour and width, since a
    // step with another pen closes the run first.
    std::vector<SurfaceOp> run;
    // Closes the run: its lines of some length are painted in order and those without length are
    // dropped. If none has a length, the first step stands for the whole run as one dot. Calling
    // it with an empty run does nothing, so every branch may call it freely.
    const auto endRun = [&] {
        bool anyLength = false;
        for (const SurfaceOp& op : run)
            if (op.From != op.To) {
                anyLength = true;
                painted.push_back(lineLine(op.From, op.To, colorText(op.State.PenColor), op.State.PenWidth));
            }
        // For example, MoveTo(6,6) and two LineTo(6,6) with width 3 give the single line
        // "(6,6)-(6,6)", the same as the two equal points of the polyline written for a dot.
        if (!run.empty() && !anyLength)
            painted.push_back(lineLine(run[0].From, run[0].To, colorText(run[0].State.PenColor),
                                       run[0].State.PenWidth));
        run.clear();
    };
    for (const SurfaceOp& op : recording.Ops()) {
        switch (op.Kind) {
        case SurfaceOpKind::Rectangle:
            // The pending run was drawn before this rectangle, so it has to be put out first to
            // keep the painting order.
            endRun();
            // The corners are sorted because the document holds a smaller corner plus a size:
            // Rectangle(10,9,3,2) has to come out as (3,2)-(10,9) on both sides.
            painted.push_back(rectLine({std::min(op.From.X, op.To.X), std::min(op.From.Y, op.To.Y)},
                                       {std::max(op.From.X, op.To.X), std::max(op.From.Y, op.To.Y)},
                                       op.State.PenColor, op.State.PenWidth, op.State.BrushColor));
            break;
        case SurfaceOpKind::MoveTo:
            // This holds even for a move to the current position. Without it, a dot followed by a
            // MoveTo and a longer line would vanish into that line's run, and two separate dots
            // would become one.
            endRun();
            break;
        case SurfaceOpKind::LineTo:
            // Widths 0 and 1 both count as one pixel and are reported as 1. Such a line needs no
            // run, as each step stands alone and one without length leaves no mark.
            if (op.State.PenWidth <= 1) {
                endRun();
                if (op.From != op.To)
                    painted.push_back(lineLine(op.From, op.To, colorText(op.State.PenColor), 1));
            } else {
                // Comparing with the last step is enough, since the run has one pen throughout.
                // Splitting here keeps a dot of one colour from being dropped because a line of
                // another colour follows it.
                if (!run.empty() && (run.back().State.PenColor != op.State.PenColor ||
                                     run.back().State.PenWidth != op.State.PenWidth))
                    endRun();
                run.push_back(op);
            }
            break;
        case SurfaceOpKind::TextOut:
            endRun();
            painted.push_back(textLine(op.To, recording.TextOf(op), colorText(op.State.FontColor),
                                       colorText(op.State.BrushColor)));
            break;
        // Steps of other kinds add no text and leave the run open. A changed pen is noticed
        // through the State of the next LineTo instead.
        default:
            break;
        }
    }
    // A run at the very end of the recording has no later step to close it.
    endRun();
    return painted;
}

// Numbers as the document writes them.
double number(const std::string& text) {
    std::istringstream in(text);
    // The classic locale keeps the point as decimal separator, whatever the global locale of the
    // test process is.
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    // Reaching the end of the text is required too, so "12px" fails although 12 could be read from
    // it. Empty text fails as well. The check does not stop the test, and the value read so far is
    // still returned.
    EXPECT_TRUE(in.eof() && !in.fail()) << "not a number: '" << text << "'";
    return value;
}

// Callers take the pen offset away first, so 5.5 for an odd pen arrives as 5.0. A value off the
// grid is reported, yet its rounded neighbour is returned so that the comparison of the steps can
// go on. The tolerance only absorbs floating-point error.
long long wholeNumber(double value) {
    const double rounded = std::round(value);
    EXPECT_NEAR(value, rounded, 1e-9) << "not on the pixel grid";
    return static_cast<long long>(rounded);
}

// The offset of a pen's path from the pixel corner: half a pixel for an odd
// width, none for an even one.
double penOffset(int width) { return width % 2 == 0 ? 0.0 : 0.5; }

// Splits at blanks and commas. Several separators in a row are harmless, because flush passes over
// an empty token.
std::vector<double> numbersOf(const std::string& text) {
    std::vector<double> numbers;
    std::string token;
    const auto flush = [&] {
        if (!token.empty())
            numbers.push_back(number(token));
        token.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == ',')
            flush();
        else
            token += c;
    }
    // The last number usually has no separator after it.
    flush();
    return numbers;
}

// The painting steps an SVG document holds, by the mapping its header
// states. Elements it does not write come out as "unknown <name>".
std::vector<std::string> paintedBySvg(const std::vector<XmlElement>& elements,
                                      const SvgTextMetrics& metrics = {}) {
    // what is drawn stands in the clipped group, after the clip path
    std::size_t first = 0;
    // The elements stand in document order, so skipping to the first "g" also skips the rect
    // inside the clip path, which would otherwise be taken for something painted. Without any
    // group the loop below does not run and the result is empty.
    while (first < elements.size() && elements[first].Name != "g")
        ++first;
    std::vector<std::string> painted;
    for (std::size_t i = first + 1; i < elements.size(); ++i) {
        const XmlElement& e = elements[i];
        // The stroke tells a drawn rectangle from the background cell of a text, which has a fill
        // only. A rect without stroke that no text follows ends up as unknown.
        if (e.Name == "rect" && e.Has("stroke")) {
            const int width = int(wholeNumber(number(e.Attribute("stroke-width"))));
            const double offset = penOffset(width);
            const long long x1 = wholeNumber(number(e.Attribute("x")) - offset);
            const long long y1 = wholeNumber(number(e.Attribute("y")) - offset);
            // The recorded right and bottom edges lie one past the last pixel, while the stroke
            // runs through the centres of the outermost pixels. Hence the 1: Rectangle(0,0,40,30)
            // with pen 1 is written with x 0.5 and width 39, and reads back as 0 + 39 + 1 = 40.
            const long long x2 = x1 + wholeNumber(number(e.Attribute("width"))) + 1;
            const long long y2 = y1 + wholeNumber(number(e.Attribute("height"))) + 1;
            painted.push_back("rect " + pointText(x1, y1) + "-" + pointText(x2, y2) + " pen " +
                              e.Attribute("stroke") + " " + std::to_string(width) + " brush " +
                              e.Attribute("fill"));
        } else if (e.Name == "rect" && i + 1 < elements.size() && elements[i + 1].Name == "text") {
            // A text is two elements, its cell and its characters. Advancing i here consumes the
            // second one, which would otherwise be reported as unknown in the next round.
            const XmlElement& text = elements[++i];
            const Point at{int(wholeNumber(number(e.Attribute("x")))),
                           int(wholeNumber(number(e.Attribute("y"))))};
            EXPECT_EQ(number(text.Attribute("x")), at.X) << text.Text;
            // SVG places text by its baseline, the recording by the top of the cell. The two
            // differ by the ascent.
            EXPECT_EQ(number(text.Attribute("y")), at.Y + metrics.Ascent) << text.Text;
            // Without an Advance function the cell is as wide as the recording surface assumes, a
            // fixed width per byte and not per character.
            const int advance = metrics.Advance ? metrics.Advance(text.Text)
                                                : RecordingSurface::kRecordedCharWidth * int(text.Text.size());
            EXPECT_EQ(number(e.Attribute("width")), advance) << text.Text;
            EXPECT_EQ(number(e.Attribute("height")), metrics.Height) << text.Text;
            painted.push_back(textLine(at, text.Text, text.Attribute("fill"), e.Attribute("fill")));
        } else if (e.Name == "path" && e.Attribute("stroke-width") == "1") {
            // subpaths "M sx sy L ex ey", each shifted back by half a step
            std::string d = e.Attribute("d");
            // With the letters blanked, "M0 0.5L4 0.5M4.5 1L4.5 -2" is a plain list of eight
            // numbers, four for each subpath.
            for (char& c : d)
                if (c == 'M' || c == 'L')
                    c = ' ';
            const std::vector<double> n = numbersOf(d);
            EXPECT_EQ(n.size() % 4, 0u) << e.Attribute("d");
            // The bound leaves out an incomplete group at the end, which the check above has
            // already reported.
            for (std::size_t k = 0; k + 3 < n.size(); k += 4) {
                const double dx = n[k + 2] - n[k], dy = n[k + 3] - n[k + 1];
                // The longer side is the number of pixels the line advances. It is not 0 here, as
                // a thin line without length is expected to get no subpath.
                const double steps = std::max(std::abs(dx), std::abs(dy));
                const auto pixel = [&](double coordinate, double delta) {
                    // Undoes the half step and the shift to the pixel centre. For "M1 3.357L22
                    // 9.357" the deltas are 21 and 6 and steps is 21: x is 1 + 0.5 - 0.5 = 1, and
                    // y is 3.357 + 0.143 - 0.5, which rounds to 3. That is the start given to
                    // MoveTo(1,3).
                    const double value = coordinate + delta / (2 * steps) - 0.5;
                    const double rounded = std::round(value);
                    // Wider than the tolerance in wholeNumber, because these coordinates are
                    // written to three decimals and can be off by up to 0.0005.
                    EXPECT_NEAR(value, rounded, 1e-3) << e.Attribute("d");
                    return int(rounded);
                };
                painted.push_back(lineLine({pixel(n[k], dx), pixel(n[k + 1], dy)},
                                           {pixel(n[k + 2], dx), pixel(n[k + 3], dy)},
                                           e.Attribute("stroke"), 1));
            }
        } else if (e.Name == "polyline") {
            const int width = int(wholeNumber(number(e.Attribute("stroke-width"))));
            EXPECT_EQ(e.Attribute("stroke-linecap"), "round");
            EXPECT_EQ(e.Attribute("stroke-linejoin"), "round");
            const std::vector<double> n = numbersOf(e.Attribute("points"));
            EXPECT_GE(n.size(), 4u);
            // Takes the index of an x value in n; the y value follows it.
            const auto at = [&](std::size_t k) {
                return Point{int(wholeNumber(n[k] - penOffset(width))),
                             int(wholeNumber(n[k + 1] - penOffset(width)))};
            };
            // Each pair of neighbouring points is one line, so three points give two lines. A dot,
            // written as two equal points, gives one line without length, as endRun does.
            for (std::size_t k = 2; k + 1 < n.size(); k += 2)
                painted.push_back(lineLine(at(k - 2), at(k), e.Attribute("stroke"), width));
        } else {
            // Reported and not skipped, so that an unexpected element makes the comparison with
            // the recording fail.
            painted.push_back("unknown <" + e.Name + ">");
        }
    }
    return painted;
}

// --- Both diagrams, recorded and written -------------------------------------

struct DiagramCase {
    // Also becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* Name;
    TSystemSet Ticked;
    std::vector<std::pair<ParamStep, const char*>> Texts;  // in place of the defaults
    std::type_index Raises;
};
// GoogleTest finds this by argument lookup and prints the case's name in its messages.
void PrintTo(const DiagramCase& c, std::ostream* os) { *os << c.Name; }

// Runs the command on fresh parameters and texts, so the two runs of a case start alike. Returns
// the type of the Exception raised, or typeid(void) if there was none. Anything not derived from
// Exception passes on to GoogleTest.
std::type_index runDrawCommand(const DiagramCase& c, DrawingSurface& bode, DrawingSurface& nyquist) {
    FieldTexts texts = DefaultFieldTexts();
    for (const auto& [step, text] : c.Texts)
        texts[std::size_t(step)] = text;
    TSystemParams params;
    try {
        RunDrawCommand(params, texts, ".", c.Ticked, bode, nyquist);
    } catch (const Exception& e) {
        // Caught by reference, so typeid yields the type actually thrown, such as EInvalidOp, and
        // not the base class.
        return typeid(e);
    }
    return typeid(void);
}

class SvgAgainstRecording : public ::testing::TestWithParam<DiagramCase> {};

TEST_P(SvgAgainstRecording, EveryPaintingStepAppearsInOrderWithItsCoordinatesPenAndColours) {
    const DiagramCase& c = GetParam();
    RecordingSurface recordedBode(433, 441), recordedNyquist(450, 441);
    SvgSurface svgBode(433, 441), svgNyquist(450, 441);
    // An exception does not end the test: what both surfaces received before it is still compared
    // below.
    EXPECT_EQ(runDrawCommand(c, recordedBode, recordedNyquist), c.Raises);
    EXPECT_EQ(runDrawCommand(c, svgBode, svgNyquist), c.Raises);

    const struct {
        const char* Diagram;
        const RecordingSurface& Recorded;
        const SvgSurface& Written;
    } diagrams[] = {{"Bode", recordedBode, svgBode}, {"Nyquist", recordedNyquist, svgNyquist}};
    for (const auto& d : diagrams) {
        SCOPED_TRACE(d.Diagram);
        std::vector<XmlElement> elements;
        // Without a readable document there is nothing to compare, so this one is an assertion.
        // The vector is declared outside because the macro's statement has its own scope.
        ASSERT_NO_THROW(elements = ReadXml(d.Written.Document()));
        EXPECT_EQ(paintedBySvg(elements), paintedByRecording(d.Recorded));
        // The pen position does not show in the document, so it is compared separately.
        EXPECT_EQ(d.Written.PenPos(), d.Recorded.PenPos());
    }
}

// Two of the cases raise an exception on purpose, so drawings that break off part way are compared
// as well.
const DiagramCase kDiagramCases[] = {
    {"window_defaults", testing::kDefaultChain, {}, typeid(void)},
    {"negative_gain_fails_in_bode", {TSystemKind::P}, {{ParamStep::KP, "-2"}}, typeid(EInvalidOp)},
    {"dt1_without_lag_fails_in_nyquist", {TSystemKind::DT1}, {{ParamStep::T1_d, "0"}}, typeid(EZeroDivide)},
    {"all_seven", {TSystemKind::P, TSystemKind::T, TSystemKind::PT1, TSystemKind::PT2,
                   TSystemKind::I, TSystemKind::D, TSystemKind::DT1}, {}, typeid(void)},
    {"nothing_ticked_curves_on_one_pixel", {}, {}, typeid(void)},
};
INSTANTIATE_TEST_SUITE_P(Diagrams, SvgAgainstRecording, ::testing::ValuesIn(kDiagramCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The document stays small: the curve is one polyline, its repeated
// points dropped, and the frame, grid and labels are a few dozen elements.
TEST(SvgSurface, EachDefaultCurveIsOnePolylineInASmallDocument) {
    SvgSurface bode(433, 441), nyquist(450, 441);
    TSystemParams params;
    RunDrawCommand(params, DefaultFieldTexts(), ".", testing::kDefaultChain, bode, nyquist);
    for (const SvgSurface* svg : {&bode, &nyquist}) {
        const std::string document = svg->Document();
        int curves = 0;
        // The colour picks out the curve among any other wide lines; each match adds 1.
        for (const XmlElement& e : ReadXml(document))
            curves += e.Name == "polyline" && e.Attribute("stroke") == "#ff0000";
        EXPECT_EQ(curves, 1);
        EXPECT_LT(document.size(), 40000u);
    }
}

TEST(SvgSurface, DocumentIsTheSurfaceSizeAndClipsToIt) {
    SvgSurface svg(433, 441);
    const std::vector<XmlElement> elements = ReadXml(svg.Document());
    // An assertion, because the fixed indices below rely on all five elements being there.
    ASSERT_EQ(elements.size(), 5u);  // svg, defs, clipPath, its rect, the group
    const XmlElement& root = elements[0];
    EXPECT_EQ(root.Name, "svg");
    EXPECT_EQ(root.Attribute("xmlns"), "http://www.w3.org/2000/svg");
    EXPECT_EQ(root.Attribute("version"), "1.1");
    EXPECT_EQ(root.Attribute("width"), "433");
    EXPECT_EQ(root.Attribute("height"), "441");
    EXPECT_EQ(root.Attribute("viewBox"), "0 0 433 441");
    EXPECT_EQ(elements[2].Name, "clipPath");
    EXPECT_EQ(elements[3].Attribute("width"), "433");
    EXPECT_EQ(elements[3].Attribute("height"), "441");
    const XmlElement& group = elements[4];
    // Built from the id found in the document, so the id may change as long as the reference
    // changes with it.
    EXPECT_EQ(group.Attribute("clip-path"), "url(#" + elements[2].Attribute("id") + ")");
    EXPECT_EQ(group.Attribute("font-family"), "'DejaVu Sans', sans-serif");
    EXPECT_EQ(group.Attribute("font-size"), "13");
}

// --- The mapping of each step, as the header states it ----------------------

struct StepCase {
    const char* Name;
    int PenWidth;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*Draw)(DrawingSurface&);
    const char* Element;  // the element written, as it stands in the document
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.Name; }

class SvgStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(SvgStep, IsWrittenAsTheHeaderSays) {
    const StepCase& c = GetParam();
    SvgSurface svg(40, 30);
    // Set before Draw runs, so the pen applies to every step of the case. The red differs from the
    // white brush in the expected elements.
    svg.Pen.SetColor(clRed);
    svg.Pen.SetWidth(c.PenWidth);
    c.Draw(svg);
    const std::string document = svg.Document();
    // Marks the end of the group's opening tag. It relies on font-size being the last attribute
    // there and on a line break after the tag.
    const std::string group = "font-size=\"13\">\n";
    const std::size_t begin = document.find(group) + group.size();
    // Compares the exact text, so attribute order, number format and line ends count too. An empty
    // Element means that the group holds nothing.
    EXPECT_EQ(document.substr(begin, document.rfind("</g>") - begin), c.Element);
}

// Thin lines are shifted back by half a step from the pixel centres, so the end pixel stays
// unpainted: from (20,5) to (2,5) the path runs from 21 to 3 and covers pixels 3 to 20.
// Rectangle(10,9,3,2) with pen 2 spans pixels 3 to 9 across, hence x 3 and width 6. The text
// "5E+3" at y -46 gets a cell 4 * 8 = 32 wide and its baseline at -46 + 12 = -34.
const StepCase kSteps[] = {
    {"thin_rightwards_from_the_start_pixel_edge_to_the_end_pixel_edge", 1,
     [](DrawingSurface& s) { s.MoveTo(2, 5); s.LineTo(20, 5); },
     "<path d=\"M2 5.5L20 5.5\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"1\" shape-rendering=\"crispEdges\"/>\n"},
    {"thin_leftwards_leaves_its_left_end_pixel", 1,
     [](DrawingSurface& s) { s.MoveTo(20, 5); s.LineTo(2, 5); },
     "<path d=\"M21 5.5L3 5.5\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"1\" shape-rendering=\"crispEdges\"/>\n"},
    {"thin_upwards", 1,
     [](DrawingSurface& s) { s.MoveTo(7, 22); s.LineTo(7, 1); },
     "<path d=\"M7.5 23L7.5 2\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"1\" shape-rendering=\"crispEdges\"/>\n"},
    {"thin_diagonal_on_corners", 1,
     [](DrawingSurface& s) { s.MoveTo(1, 1); s.LineTo(21, 21); },
     "<path d=\"M1 1L21 21\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"1\" shape-rendering=\"crispEdges\"/>\n"},
    {"thin_shallow_on_the_raster_centre_line_to_three_decimals", 1,
     [](DrawingSurface& s) { s.MoveTo(1, 3); s.LineTo(22, 9); },
     "<path d=\"M1 3.357L22 9.357\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"1\" shape-rendering=\"crispEdges\"/>\n"},
    {"thin_polyline_one_subpath_per_step_none_for_no_length", 1,
     [](DrawingSurface& s) { s.MoveTo(0, 0); s.LineTo(4, 0); s.LineTo(4, 0); s.LineTo(4, -3); },
     "<path d=\"M0 0.5L4 0.5M4.5 1L4.5 -2\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"1\" shape-rendering=\"crispEdges\"/>\n"},
    {"wide_odd_through_pixel_centres_repeats_dropped", 3,
     [](DrawingSurface& s) { s.MoveTo(-41, 2); s.LineTo(5, 2); s.LineTo(5, 2); s.LineTo(9, 7); },
     "<polyline points=\"-40.5,2.5 5.5,2.5 9.5,7.5\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"3\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n"},
    {"wide_even_through_pixel_corners", 2,
     [](DrawingSurface& s) { s.MoveTo(45, 20); s.LineTo(35, 20); },
     "<polyline points=\"45,20 35,20\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n"},
    {"wide_of_no_length_is_a_dot", 3,
     [](DrawingSurface& s) { s.MoveTo(6, 6); s.LineTo(6, 6); s.LineTo(6, 6); },
     "<polyline points=\"6.5,6.5 6.5,6.5\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"3\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n"},
    {"wide_dot_growing_into_a_line", 3,
     [](DrawingSurface& s) { s.MoveTo(6, 6); s.LineTo(6, 6); s.LineTo(8, 6); },
     "<polyline points=\"6.5,6.5 8.5,6.5\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"3\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n"},
    {"move_to_starts_a_new_polyline", 3,
     [](DrawingSurface& s) { s.MoveTo(1, 1); s.LineTo(3, 1); s.MoveTo(3, 1); s.LineTo(3, 4); },
     "<polyline points=\"1.5,1.5 3.5,1.5\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"3\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n"
     "<polyline points=\"3.5,1.5 3.5,4.5\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"3\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n"},
    {"rectangle_stroked_over_its_outermost_pixel_centres", 1,
     [](DrawingSurface& s) { s.Rectangle(0, 0, 40, 30); },
     "<rect x=\"0.5\" y=\"0.5\" width=\"39\" height=\"29\" fill=\"#ffffff\" stroke=\"#ff0000\" stroke-width=\"1\" stroke-linejoin=\"round\"/>\n"},
    {"rectangle_corners_sorted_even_pen_on_corners", 2,
     [](DrawingSurface& s) { s.Rectangle(10, 9, 3, 2); },
     "<rect x=\"3\" y=\"2\" width=\"6\" height=\"6\" fill=\"#ffffff\" stroke=\"#ff0000\" stroke-width=\"2\" stroke-linejoin=\"round\"/>\n"},
    {"rectangle_with_a_pen_of_no_width_as_with_one_pixel", 0,
     [](DrawingSurface& s) { s.Rectangle(2, 3, 12, 13); },
     "<rect x=\"2.5\" y=\"3.5\" width=\"9\" height=\"9\" fill=\"#ffffff\" stroke=\"#ff0000\" stroke-width=\"1\" stroke-linejoin=\"round\"/>\n"},
    {"rectangle_one_pixel_high_is_all_outline", 1,
     [](DrawingSurface& s) { s.Rectangle(3, 4, 9, 5); },
     "<rect x=\"3\" y=\"4\" width=\"6\" height=\"1\" fill=\"#ff0000\"/>\n"},
    {"rectangle_one_pixel_wide_with_a_wide_pen", 3,
     [](DrawingSurface& s) { s.Rectangle(3, 4, 4, 9); },
     "<rect x=\"3\" y=\"4\" width=\"1\" height=\"5\" fill=\"#ffffff\"/>\n"
     "<path d=\"M3.5 4.5L3.5 8.5\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"3\" stroke-linecap=\"round\"/>\n"},
    {"rectangle_without_area_writes_nothing", 1,
     [](DrawingSurface& s) { s.Rectangle(3, 4, 3, 9); },
     ""},
    {"text_on_its_cell_baseline_at_the_ascent", 1,
     [](DrawingSurface& s) { s.Font.SetColor(clRed); s.TextOut(5, -46, "5E+3"); },
     "<rect x=\"5\" y=\"-46\" width=\"32\" height=\"16\" fill=\"#ffffff\"/>\n"
     "<text x=\"5\" y=\"-34\" fill=\"#ff0000\" xml:space=\"preserve\">5E+3</text>\n"},
    {"empty_text_writes_nothing", 1,
     [](DrawingSurface& s) { s.TextOut(5, 5, ""); },
     ""},
};
INSTANTIATE_TEST_SUITE_P(Mapping, SvgStep, ::testing::ValuesIn(kSteps),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- Texts ---------------------------------------------------------------------

struct TextCase {
    const char* Name;
    // Raw bytes, which need not be valid UTF-8 and may include a zero byte.
    std::string Given;
    std::string Read;  // what a parser reads back
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.Name; }

class SvgText : public ::testing::TestWithParam<TextCase> {};

TEST_P(SvgText, StaysTextAndReadsBackAsGivenOrWithReplacements) {
    const TextCase& c = GetParam();
    SvgSurface svg(100, 40);
    svg.TextOut(3, 4, c.Given);
    const std::string document = svg.Document();
    std::vector<XmlElement> elements;
    ASSERT_NO_THROW(elements = ReadXml(document)) << document;
    // The cell's rect is written before the text, so the text is the last element.
    ASSERT_EQ(elements.back().Name, "text");
    EXPECT_EQ(elements.back().Text, c.Read);
    // The pen advances by 8 for each byte given, not for each character read back. Four bytes with
    // two invalid ones still move it by 32, although the replacements make the text longer.
    EXPECT_EQ(svg.PenPos(), (Point{3 + 8 * int(c.Given.size()), 4}));
}

// A replacement is U+FFFD, the bytes EF BF BD. Malformed UTF-8 gets one for each byte, so the
// overlong pair gives two and the surrogate three, while U+FFFF is well-formed but forbidden in
// XML and gives one. The explicit length 6 keeps the zero byte inside the string, and the split
// literals stop \x01 from taking the following b as another hex digit. A bare return would be read
// by an XML parser as a line feed, so it only survives in escaped form.
const TextCase kTexts[] = {
    {"markup_characters_escaped", "a<b>&\"'c</text>", "a<b>&\"'c</text>"},
    {"umlauts_kept", "Überlauf \xC3\xA4", "Überlauf ä"},
    {"spaces_kept", "  two  spaces ", "  two  spaces "},
    {"tab_line_feed_and_return_kept", "a\tb\nc\rd", "a\tb\nc\rd"},
    {"control_characters_replaced", std::string("a\x01" "b\0c\x1F", 6), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD"},
    {"invalid_utf8_replaced", "x\xFF" "y\xC3", "x\xEF\xBF\xBDy\xEF\xBF\xBD"},
    {"overlong_and_surrogate_replaced", "\xC0\xAF|\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"noncharacter_ffff_replaced", "\xEF\xBF\xBF", "\xEF\xBF\xBD"},
    {"astral_plane_kept", "\xF0\x9F\x93\x88", "\xF0\x9F\x93\x88"},
    {"cdata_end_in_text", "]]>", "]]>"},
};
INSTANTIATE_TEST_SUITE_P(Texts, SvgText, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SvgSurface, TextCellTakesTheGivenMetrics) {
    SvgTextMetrics metrics;
    // Gives 7 * 4 + 1 = 29 for "1E-3", which cannot be confused with the default of 32.
    metrics.Advance = [](std::string_view text) { return 7 * int(text.size()) + 1; };
    metrics.Height = 15;
    metrics.Ascent = 11;
    SvgSurface svg(100, 40, metrics);
    svg.TextOut(3, 4, "1E-3");
    EXPECT_EQ(svg.PenPos(), (Point{3 + 29, 4}));
    RecordingSurface recording(100, 40);
    recording.TextOut(3, 4, "1E-3");
    // The metrics are passed on so that the cell is checked as 29 by 15 with its baseline at 4 +
    // 11 = 15. The painted line itself names no cell size, so a recording with the default widths
    // still matches.
    EXPECT_EQ(paintedBySvg(ReadXml(svg.Document()), metrics), paintedByRecording(recording));
}

// The reader that the checks above rely on rejects what is not well-formed.
TEST(XmlReader, RejectsDocumentsThatAreNotWellFormed) {
    // Each entry breaks one rule: nesting, unique attributes, a bare ampersand, a bare less-than
    // sign in text and in an attribute, a control character, invalid UTF-8, a reference to a
    // forbidden character, a single root, and "]]>" in text.
    const char* broken[] = {
        "<svg><g></svg>",
        "<svg a=\"1\" a=\"2\"/>",
        "<svg>a & b</svg>",
        "<svg>a < b</svg>",
        "<svg a=\"<\"/>",
        "<svg>\x01</svg>",
        "<svg>\xFF</svg>",
        "<svg>&#1;</svg>",
        "<svg/><svg/>",
        "<svg>]]></svg>",
    };
    for (const char* text : broken)
        EXPECT_THROW(ReadXml(text), XmlError) << text;
    // The counterpart, so that a reader rejecting everything would not pass. It covers the
    // declaration, single quotes, a named, a decimal and a hexadecimal reference, and a two-byte
    // character.
    EXPECT_NO_THROW(ReadXml("<?xml version=\"1.0\"?>\n<svg a='1'><g>&amp;&#9;&#x41;\xC3\xA9</g></svg>\n"));
}

}  // namespace
}  // namespace fg
