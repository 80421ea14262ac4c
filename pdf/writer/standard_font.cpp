#include "pdf/writer/standard_font.h"

#include <cstdio>
#include <stdexcept>

#include "book/text.h"
#include "pdf/writer/pdf_syntax.h"

namespace pelmora {

extern const std::uint16_t helveticaBoldWidths[256];  // generated from the font metrics

namespace {

// Windows-1252 places these characters at 0x80 to 0x9F; the other codes equal their code points.
constexpr char32_t cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

std::string utf8Of(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

[[noreturn]] void failOn(char32_t cp) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
    // A control character would not show between the quotes: name it by its code alone.
    const bool visible = cp >= 0x20 && !(cp >= 0x7F && cp < 0xA0);
    throw std::invalid_argument("Helvetica-Bold cannot show " + (visible ? "\"" + utf8Of(cp) + "\" " : std::string()) +
                                "(" + code + "): WinAnsiEncoding has no code for it");
}

}  // namespace

std::optional<std::uint8_t> winAnsiCode(char32_t character) {
    if ((character >= 0x20 && character < 0x7F) || (character >= 0xA0 && character <= 0xFF))
        return static_cast<std::uint8_t>(character);
    for (std::uint8_t i = 0; i < 32; ++i)
        if (cp1252High[i] != 0 && cp1252High[i] == character) return static_cast<std::uint8_t>(0x80 + i);
    return std::nullopt;
}

std::string winAnsiBytes(std::string_view utf8) {
    std::string out;
    for (char32_t cp : decodeUtf8(utf8)) {
        const auto code = winAnsiCode(cp);
        if (!code) failOn(cp);
        out += static_cast<char>(*code);
    }
    return out;
}

double helveticaBoldWidth(std::string_view utf8, double size) {
    long thousandths = 0;
    for (char c : winAnsiBytes(utf8)) thousandths += helveticaBoldWidths[static_cast<unsigned char>(c)];
    return static_cast<double>(thousandths) * size / 1000;
}

}  // namespace pelmora
