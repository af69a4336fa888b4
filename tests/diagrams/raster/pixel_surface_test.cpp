// The Qt-free PixelSurface against RasterSurface, the desktop's painting:
// the same pixels for every text the canvas font can carry and for whole
// pages of the draw command.
#include <QImage>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "../seeded_chains.h"
#include "canvas_glyphs.h"
#include "chain_job.h"
#include "draw_command.h"
#include "exceptions.h"
#include "pixel_surface.h"
#include "raster_surface.h"
#include "recording_surface.h"

namespace fg {
namespace {

constexpr std::uint32_t kGreen = 0xFF00FF00;  // a colour no surface setting uses

std::string utf8Of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// Every character the carried font holds.
std::vector<std::string> carriedCharacters() {
    std::vector<std::string> characters;
    for (char32_t c = 0x20; c < 0x10000; ++c)
        if (IsCarriedCharacter(c))
            characters.push_back(utf8Of(c));
    return characters;
}

// Paints texts with both surfaces, each on its own image with a margin
// around the text, in colours that tell ink, cell and untouched pixels
// apart; one pair of surfaces for all texts, as a page keeps its surface.
class TextComparer {
public:
    TextComparer() : m_raster(m_qimage), m_pixels(m_image) {
        for (DrawingSurface* surface : {static_cast<DrawingSurface*>(&m_raster),
                                        static_cast<DrawingSurface*>(&m_pixels)}) {
            surface->Font.SetColor(0x0000FF);
            surface->Brush.SetColor(0xFFFF00);
        }
    }

    // Empty when both paint the same, else what differs.
    std::string Differences(const std::string& text) {
        const int width = CarriedTextAdvance(text) + 12;
        const int height = CarriedFontHeight() + 6;
        m_qimage = QImage(width, height, QImage::Format_RGB32);
        m_qimage.fill(kGreen);
        m_image = MakePixelImage(width, height, kGreen);
        m_raster.TextOut(5, 3, text);
        m_pixels.TextOut(5, 3, text);
        if (m_raster.PenPos() != m_pixels.PenPos())
            return "'" + text + "': pen at " + std::to_string(m_pixels.PenPos().X) + ", desktop at " +
                   std::to_string(m_raster.PenPos().X);
        int differing = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                differing += m_qimage.pixel(x, y) != m_image.At(x, y);
        if (differing)
            return "'" + text + "': " + std::to_string(differing) + " pixels differ";
        return {};
    }

private:
    QImage m_qimage{1, 1, QImage::Format_RGB32};
    PixelImage m_image = MakePixelImage(1, 1);
    RasterSurface m_raster;
    PixelSurface m_pixels;
};

// Collects what the differences name; the first few are enough to see a
// fault.
void expectSameText(TextComparer& comparer, const std::vector<std::string>& texts) {
    std::vector<std::string> failures;
    for (const std::string& text : texts)
        if (std::string difference = comparer.Differences(text); !difference.empty())
            failures.push_back(std::move(difference));
    std::string shown;
    for (std::size_t i = 0; i < failures.size() && i < 12; ++i)
        shown += failures[i] + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << texts.size()
                                  << " texts differ, among them:\n"
                                  << shown;
}

TEST(CarriedGlyphs, EveryCharacterAloneAndInEveryPairPaintsAsOnTheDesktop) {
    const std::vector<std::string> characters = carriedCharacters();
    ASSERT_GT(characters.size(), 250u);
    TextComparer comparer;
    expectSameText(comparer, characters);
    std::vector<std::string> pairs;
    for (const std::string& first : characters)
        for (const std::string& second : characters)
            pairs.push_back(first + second);
    expectSameText(comparer, pairs);
}

// Qt joins ff, fi, fl, ffi and ffl into one glyph, and a run of f's
// from the left; kerning reaches over a ligature's ends.
TEST(CarriedGlyphs, LigaturesAndTheirNeighboursPaintAsOnTheDesktop) {
    TextComparer comparer;
    expectSameText(comparer, {"offener Kreis", "fff", "ffff", "fffi", "ffil", "Tff", "ffT", "Aff",
                              "affix", "Einzelglieder für Auflösung", "Vffl", "fflV", "\xC3\xA4" "ffi",
                              // numbers with the Arabic decimal separator a locale may give
                              "1\xD9\xAB" "5E+3", "-2\xD9\xAB" "25", "\xD9\xAB" "5"});
}

TEST(CarriedGlyphs, CharacterNotCarriedIsLaidOutAsTheReplacementCharacter) {
    // a control character, one the program never writes, a byte that
    // starts nothing, a sequence cut short
    for (const char* text : {"\x01", "\xE4\xB8\xAD", "\xFF", "\xC3"}) {
        SCOPED_TRACE(text);
        const TextMask mask = CarriedTextMask(text);
        const TextMask replacement = CarriedTextMask("\xEF\xBF\xBD");
        EXPECT_EQ(mask.Width, replacement.Width);
        EXPECT_EQ(mask.Ink, replacement.Ink);
    }
    EXPECT_EQ(CarriedTextAdvance("a\x01" "b"), CarriedTextAdvance("a\xEF\xBF\xBD" "b"));
    // an encoded surrogate is no character: each of its bytes is replaced
    EXPECT_EQ(CarriedTextAdvance("\xED\xA0\x80"),
              CarriedTextAdvance("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"));
    EXPECT_EQ(CarriedTextAdvance(""), 0);
    EXPECT_TRUE(CarriedTextMask("").Ink.empty());
}

// Whether a text paints as on the desktop (the exporter hands a separator
// that does not to its desktop twin).
TEST(CarriedGlyphs, CarriedTextIsValidUtf8OfCarriedCharactersOnly) {
    const struct {
        const char* Text;
        bool Carried;
    } cases[] = {
        {".", true},
        {",", true},
        {"\u066B", true},  // the Arabic decimal separator
        {"Phasenreserve: 3,5 \u00B0", true},
        {"", true},
        {"\u3001", false},        // an ideographic comma: another face on the desktop
        {"0\u30015", false},      // anywhere in the text
        {"\xEF\xBF\xBD", false},  // U+FFFD itself
        {"\xED\xA0\x80", false},  // an encoded surrogate
        {"\xC3", false},          // a sequence cut short
        {"\x01", false},          // a control character
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsCarriedText(c.Text), c.Carried) << c.Text;
}

// The five pages of one chain, on one kind of surface.
template <typename Surface, typename Image>
struct Pages {
    Image BodeImage, NyquistImage, PhaseImage, StepImage, WokImage;
    Surface Bode{BodeImage}, Nyquist{NyquistImage}, Phase{PhaseImage}, Step{StepImage},
        Wok{WokImage};

    void Draw(const testing::SeededChain& chain, std::string_view separator,
              DiagramOverlays overlays) {
        TSystemParams params{};
        StabilityMargins margins;
        StabilityVerdict verdict;
        try {
            RunDrawCommand(params, chain.Texts, separator, chain.Ticked, Bode, Nyquist, nullptr,
                           nullptr,
                           {.Phase = &Phase,
                            .Margins = &margins,
                            .Step = &Step,
                            .RootLocus = &Wok,
                            .Verdict = &verdict,
                            .BodeOverlays = overlays,
                            .PhaseOverlays = overlays});
        } catch (const Exception&) {
            // what was drawn before the failure is compared as it stands
        }
    }
};

struct QtPages : Pages<RasterSurface, QImage> {
    QtPages() {
        for (auto [image, size] : {std::pair{&BodeImage, kBodeBoxSize}, {&NyquistImage, kNyquistBoxSize},
                                   {&PhaseImage, kPhaseBoxSize}, {&StepImage, kStepBoxSize},
                                   {&WokImage, kWokBoxSize}}) {
            *image = QImage(size.Width, size.Height, QImage::Format_RGB32);
            image->fill(kGreen);
        }
    }
};

struct PlainPages : Pages<PixelSurface, PixelImage> {
    PlainPages() {
        for (auto [image, size] : {std::pair{&BodeImage, kBodeBoxSize}, {&NyquistImage, kNyquistBoxSize},
                                   {&PhaseImage, kPhaseBoxSize}, {&StepImage, kStepBoxSize},
                                   {&WokImage, kWokBoxSize}})
            *image = MakePixelImage(size.Width, size.Height, kGreen);
    }
};

int differingPixels(const QImage& desktop, const PixelImage& plain) {
    if (desktop.width() != plain.Width || desktop.height() != plain.Height)
        return -1;
    int differing = 0;
    for (int y = 0; y < plain.Height; ++y)
        for (int x = 0; x < plain.Width; ++x)
            differing += desktop.pixel(x, y) != plain.At(x, y);
    return differing;
}

class SeededPages : public ::testing::TestWithParam<const char*> {};

// Every text the five pages draw, over the default chain and a few hundred
// seeded ones, with and without the overlays: the texts a user can meet.
TEST_P(SeededPages, EveryTextThePagesDrawPaintsAsOnTheDesktop) {
    const std::string separator = GetParam();
    std::set<std::string> corpus;
    int chainIndex = 0;
    for (const testing::SeededChain& chain : testing::SeededChains(300, separator)) {
        const BoxSize sizes[] = {kBodeBoxSize, kNyquistBoxSize, kPhaseBoxSize, kStepBoxSize,
                                 kWokBoxSize};
        std::vector<std::unique_ptr<RecordingSurface>> pages;
        for (const BoxSize size : sizes)
            pages.push_back(std::make_unique<RecordingSurface>(size.Width, size.Height));
        const bool overlaid = chainIndex++ % 2 == 1;
        TSystemParams params{};
        StabilityMargins margins;
        StabilityVerdict verdict;
        try {
            RunDrawCommand(params, chain.Texts, separator, chain.Ticked, *pages[0], *pages[1],
                           nullptr, nullptr,
                           {.Phase = pages[2].get(),
                            .Margins = &margins,
                            .Step = pages[3].get(),
                            .RootLocus = pages[4].get(),
                            .Verdict = &verdict,
                            .BodeOverlays = {overlaid, overlaid},
                            .PhaseOverlays = {overlaid, overlaid}});
        } catch (const Exception&) {
        }
        for (const auto& page : pages)
            for (const SurfaceOp& op : page->Ops())
                if (op.Kind == SurfaceOpKind::TextOut)
                    corpus.emplace(page->TextOf(op));
    }
    ASSERT_GT(corpus.size(), 300u);
    TextComparer comparer;
    expectSameText(comparer, {corpus.begin(), corpus.end()});
}

// The pages painted pixel for pixel alike, on surfaces kept from chain to
// chain as the exporter keeps them.
TEST_P(SeededPages, WholePagesPaintAsOnTheDesktop) {
    const std::string separator = GetParam();
    QtPages desktop;
    PlainPages plain;
    int chainIndex = 0;
    for (const testing::SeededChain& chain : testing::SeededChains(200, separator)) {
        const bool overlaid = chainIndex % 2 == 1;
        desktop.Draw(chain, separator, {overlaid, overlaid});
        plain.Draw(chain, separator, {overlaid, overlaid});
        const std::pair<const QImage*, const PixelImage*> pages[] = {
            {&desktop.BodeImage, &plain.BodeImage},   {&desktop.NyquistImage, &plain.NyquistImage},
            {&desktop.PhaseImage, &plain.PhaseImage}, {&desktop.StepImage, &plain.StepImage},
            {&desktop.WokImage, &plain.WokImage}};
        for (int page = 0; page < 5; ++page)
            ASSERT_EQ(differingPixels(*pages[page].first, *pages[page].second), 0)
                << "chain " << chainIndex << ", page " << page;
        ++chainIndex;
    }
}

INSTANTIATE_TEST_SUITE_P(BothSeparators, SeededPages, ::testing::Values(".", ","),
                         [](const auto& info) {
                             return std::string(info.param) == "." ? "point" : "comma";
                         });

// A wide line's round end is left alone by a line of no length to it only
// while nothing else has painted there.
TEST(PixelSurface, LineOfNoLengthRepaintsAWideEndThatWasPaintedOver) {
    PixelImage image = MakePixelImage(30, 30, kGreen);
    PixelSurface surface(image);
    surface.Pen.SetWidth(5);
    surface.MoveTo(5, 15);
    surface.LineTo(15, 15);
    PixelSurface other(image);
    other.Brush.SetColor(clWhite);
    other.Rectangle(10, 10, 20, 20);
    surface.LineTo(15, 15);
    EXPECT_EQ(image.At(15, 15), PixelOf(clBlack));

    // the same through a change the owner makes directly
    surface.LineTo(15, 15);
    image.Pixels[15 * 30 + 15] = kGreen;
    ++image.Revision;
    surface.LineTo(15, 15);
    EXPECT_EQ(image.At(15, 15), PixelOf(clBlack));
}

TEST(PixelSurface, ImageOfNoPixelsOrTheWrongSizePaintsNothing) {
    PixelImage empty;
    PixelSurface onEmpty(empty);
    onEmpty.Rectangle(0, 0, 10, 10);
    onEmpty.TextOut(0, 0, "1E+0");
    EXPECT_TRUE(empty.Pixels.empty());
    EXPECT_EQ(onEmpty.PenPos(), (Point{CarriedTextAdvance("1E+0"), 0}));

    PixelImage wrong{4, 4, std::vector<std::uint32_t>(3, kGreen)};
    PixelSurface onWrong(wrong);
    onWrong.Rectangle(0, 0, 4, 4);
    onWrong.MoveTo(0, 0);
    onWrong.LineTo(3, 3);
    EXPECT_EQ(wrong.Pixels, std::vector<std::uint32_t>(3, kGreen));
}

}  // namespace
}  // namespace fg
