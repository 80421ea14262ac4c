/*
 * Reads the drawing code's colour texts, "#rgb" or "#rrggbb" with hex digits in either case, into
 * Rgb; any other form gives nothing.
 */
#include "artwork/raster/colour.h"

namespace pelmora {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<Rgb> parseColour(std::string_view text) {
    if (text.empty() || text[0] != '#') return std::nullopt;
    text.remove_prefix(1);
    if (text.size() != 3 && text.size() != 6) return std::nullopt;
    int digits[6];
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((digits[i] = hexDigitValue(text[i])) < 0) return std::nullopt;
    auto channel = [&](std::size_t i) {
        // A short form's digit counts twice through × 17: "#f80" gives 15 × 17 = 255, 8 × 17 =
        // 136, and 0.
        return text.size() == 3 ? static_cast<std::uint8_t>(digits[i] * 17)
                                : static_cast<std::uint8_t>(digits[2 * i] * 16 + digits[2 * i + 1]);
    };
    return Rgb{channel(0), channel(1), channel(2)};
}

}  // namespace pelmora
