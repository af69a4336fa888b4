#include "canvas_glyphs.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace fg {

namespace {

struct CarriedGlyph {
    char32_t Code;
    std::int32_t Advance;  // 1/64 px
    std::int16_t Left;     // ink box against the pen position and the cell's top
    std::int16_t Top;
    std::uint16_t Width;
    std::uint16_t Height;
    std::uint32_t InkAt;   // first byte in kCarriedInk; rows of ⌈Width/8⌉ bytes
};

struct CarriedKerning {
    char32_t First;
    char32_t Second;
    std::int32_t Adjustment;  // 1/64 px
};

// Characters that Qt draws as one glyph, carried as a glyph under a code
// of plane 15 (private use), which no text holds; unused places are 0.
struct CarriedLigature {
    char32_t Code;
    char32_t Characters[3];
};

#include "canvas_glyphs.inc"

constexpr char32_t kReplacement = 0xFFFD;

// The look-ups search the tables by halves: they must be in order.
constexpr bool glyphsInOrder() {
    for (std::size_t i = 1; i < std::size(kCarriedGlyphs); ++i)
        if (!(kCarriedGlyphs[i - 1].Code < kCarriedGlyphs[i].Code))
            return false;
    return true;
}
constexpr bool kerningInOrder() {
    for (std::size_t i = 1; i < std::size(kCarriedKerning); ++i) {
        const CarriedKerning& a = kCarriedKerning[i - 1];
        const CarriedKerning& b = kCarriedKerning[i];
        if (!(a.First < b.First || (a.First == b.First && a.Second < b.Second)))
            return false;
    }
    return true;
}
constexpr bool carriesReplacement() {
    for (const CarriedGlyph& glyph : kCarriedGlyphs)
        if (glyph.Code == kReplacement)
            return true;
    return false;
}
static_assert(glyphsInOrder(), "carried glyphs out of order");
// what is not carried is laid out as U+FFFD
static_assert(carriesReplacement(), "the replacement character is not carried");
static_assert(kerningInOrder(), "carried kerning pairs out of order");

const CarriedGlyph* findGlyph(char32_t c) {
    const auto found = std::lower_bound(std::begin(kCarriedGlyphs), std::end(kCarriedGlyphs), c,
                                        [](const CarriedGlyph& g, char32_t v) { return g.Code < v; });
    return found != std::end(kCarriedGlyphs) && found->Code == c ? &*found : nullptr;
}

// The carried glyph of a character, U+FFFD's for one not carried.
const CarriedGlyph& glyphOf(char32_t c) {
    if (const CarriedGlyph* glyph = findGlyph(c))
        return *glyph;
    static const CarriedGlyph* const replacement = findGlyph(kReplacement);
    return *replacement;
}

std::int32_t kerningOf(char32_t first, char32_t second) {
    const auto less = [](const CarriedKerning& a, const CarriedKerning& b) {
        return a.First != b.First ? a.First < b.First : a.Second < b.Second;
    };
    const CarriedKerning key{first, second, 0};
    const auto found =
        std::lower_bound(std::begin(kCarriedKerning), std::end(kCarriedKerning), key, less);
    return found != std::end(kCarriedKerning) && !less(key, *found) ? found->Adjustment : 0;
}

// The characters of a UTF-8 text; what is not a valid sequence gives one
// U+FFFD per byte.
std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = [&](std::size_t at) { return std::uint8_t(text[at]); };
        const std::uint8_t lead = byte(i);
        int length = 0;
        char32_t c = 0, minimum = 0;
        if (lead < 0x80) {
            length = 1, c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, c = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, c = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, c = lead & 0x07, minimum = 0x10000;
        }
        bool valid = length > 0 && i + std::size_t(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            valid = (byte(i + std::size_t(k)) & 0xC0) == 0x80;
            c = c << 6 | (byte(i + std::size_t(k)) & 0x3F);
        }
        valid = valid && c >= minimum && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        out.push_back(valid ? c : kReplacement);
        i += valid ? std::size_t(length) : 1;
    }
    return out;
}

// The glyphs of a text as codes of the carried table: what is not carried
// becomes U+FFFD, and from left to right the longest ligature that starts
// at a character takes its place.
std::u32string carriedCharacters(std::string_view text) {
    std::u32string characters = decodeUtf8(text);
    for (char32_t& c : characters)
        if (!findGlyph(c))
            c = kReplacement;
    std::u32string glyphs;
    glyphs.reserve(characters.size());
    for (std::size_t i = 0; i < characters.size();) {
        std::size_t taken = 1;
        char32_t code = characters[i];
        for (const CarriedLigature& ligature : kCarriedLigatures) {
            std::size_t length = 0;
            while (length < 3 && ligature.Characters[length] != 0)
                ++length;
            if (characters.compare(i, length, ligature.Characters, length) == 0) {
                taken = length;
                code = ligature.Code;
                break;
            }
        }
        glyphs.push_back(code);
        i += taken;
    }
    return glyphs;
}

// The pen positions of the characters, in 1/64 px, and the end after the
// last.
std::vector<std::int64_t> penPositions(const std::u32string& characters) {
    std::vector<std::int64_t> positions;
    positions.reserve(characters.size() + 1);
    std::int64_t at = 0;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (i > 0)
            at += kerningOf(characters[i - 1], characters[i]);
        positions.push_back(at);
        at += glyphOf(characters[i]).Advance;
    }
    positions.push_back(at);
    return positions;
}

// A length in 1/64 px as whole pixels, a half rounding up.
int roundedPixels(std::int64_t sixtyFourths) {
    return int((sixtyFourths + 32) >> 6);
}

}  // namespace

int CarriedFontHeight() { return kCarriedFontHeight; }
int CarriedFontAscent() { return kCarriedFontAscent; }

bool IsCarriedCharacter(char32_t c) { return findGlyph(c) != nullptr; }

bool IsCarriedText(std::string_view text) {
    for (const char32_t c : decodeUtf8(text))
        if (c == kReplacement || !IsCarriedCharacter(c))
            return false;
    return true;
}

int CarriedTextAdvance(std::string_view text) {
    return roundedPixels(penPositions(carriedCharacters(text)).back());
}

TextMask CarriedTextMask(std::string_view text) {
    const std::u32string characters = carriedCharacters(text);
    const std::vector<std::int64_t> positions = penPositions(characters);

    TextMask mask;
    mask.Width = roundedPixels(positions.back());
    mask.Height = kCarriedFontHeight;
    if (mask.Width <= 0)
        return mask;
    mask.Ink.assign(std::size_t(mask.Width) * std::size_t(mask.Height), 0);
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const CarriedGlyph& glyph = glyphOf(characters[i]);
        // the floor of the position: an arithmetic shift
        const std::int64_t left = (positions[i] >> 6) + glyph.Left;
        const std::size_t rowBytes = (glyph.Width + 7u) / 8u;
        for (int y = 0; y < glyph.Height; ++y) {
            const std::int64_t row = std::int64_t(glyph.Top) + y;
            if (row < 0 || row >= mask.Height)
                continue;
            const std::uint8_t* bits = kCarriedInk + glyph.InkAt + std::size_t(y) * rowBytes;
            for (int x = 0; x < glyph.Width; ++x) {
                const std::int64_t col = left + x;
                if (col >= 0 && col < mask.Width && (bits[x / 8] & (0x80 >> (x % 8))))
                    mask.Ink[std::size_t(row) * std::size_t(mask.Width) + std::size_t(col)] = 1;
            }
        }
    }
    return mask;
}

SvgTextMetrics CarriedTextMetrics() {
    return {[](std::string_view text) { return CarriedTextAdvance(text); }, kCarriedFontHeight,
            kCarriedFontAscent};
}

}  // namespace fg
