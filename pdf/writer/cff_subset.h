// Cuts a bare CFF font program (as a PDF embeds it in FontFile3 /Type1C) down to some of its
// glyphs. Every glyph keeps its index and name, so the charset and a reader's lookup by glyph name
// stay as they were; a glyph not kept becomes an empty one ("endchar"). The other tables are
// carried over unchanged, and the offsets of the top dictionary written anew.
//
// Reads name-keyed fonts (not CID-keyed ones), with or without local subroutines.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pelmora {

// The font with only the glyphs whose index `keep` holds as true (glyph 0, .notdef, always stays).
// Throws std::invalid_argument when the program is not a CFF font this can read.
std::vector<std::uint8_t> subsetCff(std::span<const std::uint8_t> program, const std::vector<bool>& keep);

}  // namespace pelmora
