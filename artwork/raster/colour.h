// Colours as the drawing code writes them: "#rgb" or "#rrggbb" (sRGB).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pelmora {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The value of one hexadecimal digit in either case, or -1 for any other character.
int hexDigitValue(char c);

// Nothing for a text of another form; the surface then keeps its colour, as a canvas does.
std::optional<Rgb> parseColour(std::string_view text);

}  // namespace pelmora
