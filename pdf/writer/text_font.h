// The font the PDF writer draws text in: URW's Nimbus Sans Bold, whose advance widths are
// Helvetica-Bold's, cut down at build time to the glyphs of WinAnsiEncoding (text_font.py). A
// document embeds it as a subset of the glyphs its text uses (cff_subset.h), as KDP asks of every
// font in a print file.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pelmora {

struct TextFont {
    std::string_view postScriptName;        // "NimbusSans-Bold"
    std::span<const std::uint8_t> program;  // a bare CFF font program (FontFile3, Type1C)
    const std::uint16_t* widths;            // [256] advance widths in thousandths, by WinAnsi code
    const std::uint16_t* glyphs;            // [256] the glyph of each WinAnsi code; 0 for none
    int bbox[4];                            // FontBBox in thousandths
    int ascent, descent, capHeight, stemV;
};

const TextFont& textFont();

}  // namespace pelmora
