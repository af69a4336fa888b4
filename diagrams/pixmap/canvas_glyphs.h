// The canvas font's texts without the font: its glyphs, advances and pair
// kerning as the desktop rasteriser makes them, carried in
// canvas_glyphs.inc (written by canvas_glyphs_generator), laid out as Qt
// lays out a string of this face. No Qt.
//
// Layout: the glyphs' pen positions run on a grid of 1/64 pixel, each the
// one before plus that glyph's advance plus the pair's kerning; a glyph's
// ink stands at the floor of its position. The text's cell is the rounded
// sum (a half rounds up) wide and the face's height high; ink outside the
// cell is cut off.
//
// Texts are UTF-8. A character the data does not carry (a control
// character, a script the program never writes, a byte that starts no
// valid UTF-8 sequence) is laid out as U+FFFD, the replacement character,
// with no kerning; a text's pixels then differ from the desktop's, which
// would take such a character from another face.
#pragma once

#include <string_view>

#include "pixel_rules.h"
#include "svg_surface.h"

namespace fg {

// The canvas font's height and ascent in pixels: a text's cell is this
// high, its baseline this far below the cell's top.
int CarriedFontHeight();
int CarriedFontAscent();

// The width of a text's cell in pixels.
int CarriedTextAdvance(std::string_view text);

// The ink of a text's cell, CarriedTextAdvance wide and CarriedFontHeight
// high.
TextMask CarriedTextMask(std::string_view text);

// The measures an SVG surface takes for its texts' cells: those of the
// desktop's RasterTextMetrics, without Qt.
SvgTextMetrics CarriedTextMetrics();

// Whether the data carries the character (else it is laid out as U+FFFD).
bool IsCarriedCharacter(char32_t c);

// Whether the text is valid UTF-8 of carried characters only, so that its
// pixels and measures are the desktop's; false for a text with U+FFFD, as
// typed or standing for a broken sequence.
bool IsCarriedText(std::string_view text);

}  // namespace fg
