#include "pdf/hex_color.h"

#include "artwork/raster/colour.h"

#include <cstdint>

namespace pelmora {
namespace {

// White space as a JavaScript trim() removes it, in UTF-8: the ASCII blanks and line ends, the
// byte-order mark, the line and paragraph separators and the Unicode space separators.
constexpr std::string_view whiteSpace[] = {
    " ", "\t", "\n", "\v", "\f", "\r",
    "\xC2\xA0",                                                    // U+00A0
    "\xE1\x9A\x80",                                                // U+1680
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",  // U+2000 to U+200A
    "\xE2\x80\xA8", "\xE2\x80\xA9",                                // U+2028, U+2029
    "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",                // U+202F, U+205F, U+3000
    "\xEF\xBB\xBF",                                                // U+FEFF
};

std::string_view trimmed(std::string_view text) {
    for (bool more = true; more;) {
        more = false;
        for (std::string_view ws : whiteSpace) {
            if (text.starts_with(ws)) text.remove_prefix(ws.size()), more = true;
            if (text.ends_with(ws)) text.remove_suffix(ws.size()), more = true;
        }
    }
    return text;
}

}  // namespace

RgbColor parseHexColor(std::string_view text) {
    std::string_view digits = trimmed(text);
    if (digits.starts_with('#')) digits.remove_prefix(1);
    std::uint32_t value = 0x222222;
    if (digits.size() == 6) {
        std::uint32_t parsed = 0;
        bool ok = true;
        for (char c : digits) {
            const int v = hexDigitValue(c);
            ok = ok && v >= 0;
            parsed = parsed * 16 + static_cast<std::uint32_t>(v < 0 ? 0 : v);
        }
        if (ok) value = parsed;
    }
    return {static_cast<double>((value >> 16) & 255) / 255, static_cast<double>((value >> 8) & 255) / 255,
            static_cast<double>(value & 255) / 255};
}

}  // namespace pelmora
