// Text in the embedded fonts: font texts, measuring and drawing.
//
// The family lists the artwork uses resolve to faces built into the program, so a page prints the
// same on every machine: serif families ("Georgia", "Times", "serif", …) to DejaVu Serif and
// sans-serif ones ("Helvetica", "Arial", "sans-serif", …) to DejaVu Sans, each regular or bold. A
// family list naming neither falls back to the sans-serif face, as a canvas falls back to its
// default.
//
// Texts are measured and drawn in their canonical composition (NFC): a letter and a combining
// accent that has a precomposed form are one letter. A character the asked face lacks is taken
// from another of the four faces; one that none of them has (a Japanese letter, an emoji) is drawn
// as a hollow box of the text's size, so that what will print shows. The faces draw Latin, Greek
// and Cyrillic with the combining marks, punctuation, currency and letterlike signs.
#pragma once

#include <optional>
#include <string_view>

#include "artwork/raster/raster.h"

namespace pelmora {

enum class FontFamily { serif, sansSerif };

struct FontSpec {
    FontFamily family = FontFamily::sansSerif;
    bool bold = false;
    double sizePx = 10;  // the em size
};

// Reads "[bold |normal ]<size>px <family>[, <family>…]"; nothing when the text is not of that
// form or the size is not above zero.
std::optional<FontSpec> parseFont(std::string_view text);

// The advance width in pixels of a UTF-8 text, kerning included.
double measureText(const FontSpec& font, std::string_view utf8);

// Draws the text with its left end at x and its alphabetic baseline at y, anti-aliased at the
// exact fractional position.
void drawText(Raster& raster, const FontSpec& font, std::string_view utf8, double x, double y, Rgb color);

}  // namespace pelmora
