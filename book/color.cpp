// Reading the colour texts the drawing code, the PDF writer and the cover settings use.
#include "book/color.h"

#include "book/text.h"

namespace pelmora {
namespace {

// Three digits (one a channel, doubled) or six (two a channel); nothing for any other text.
std::optional<Rgb> hexChannels(std::string_view text) {
    if (text.size() != 3 && text.size() != 6) return std::nullopt;
    int digits[6];
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((digits[i] = hexDigitValue(text[i])) < 0) return std::nullopt;
    auto channel = [&](std::size_t i) {
        return text.size() == 3 ? static_cast<std::uint8_t>(digits[i] * 17)
                                : static_cast<std::uint8_t>(digits[2 * i] * 16 + digits[2 * i + 1]);
    };
    return Rgb{channel(0), channel(1), channel(2)};
}

}  // namespace

std::optional<Rgb> parseColor(std::string_view text) {
    if (!text.starts_with('#')) return std::nullopt;
    return hexChannels(text.substr(1));
}

Rgb parseCoverColor(std::string_view text) {
    std::string_view digits = trimWhiteSpace(text);
    if (digits.starts_with('#')) digits.remove_prefix(1);
    if (digits.size() == 6)
        if (const auto color = hexChannels(digits)) return *color;
    return {0x22, 0x22, 0x22};
}

}  // namespace pelmora
