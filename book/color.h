// Colours as the program writes them: "#rgb" or "#rrggbb" (sRGB), eight bits a channel, in the
// drawing code, the PDF writer and the cover's stored colours alike.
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

// The drawing code's form, as a canvas reads it: "#" and three or six hexadecimal digits in either
// case. Nothing for a text of another form; the surface then keeps its colour, as a canvas does.
std::optional<Rgb> parseColor(std::string_view text);

// The cover's stored colours: six hexadecimal digits in either case, the "#" may be left out and
// white space at both ends is ignored. Any other text gives the dark grey 0x222222; it never fails.
Rgb parseCoverColor(std::string_view text);

}  // namespace pelmora
