// Helvetica-Bold's widths and the WinAnsiEncoding codes of a text.
#include "pdf/writer/standard_font.h"

#include <cstdio>
#include <stdexcept>

#include "artwork/raster/unicode/nfc.h"
#include "artwork/raster/unicode/utf8.h"
#include "book/text.h"
#include "pdf/writer/pdf_syntax.h"
#include "pdf/writer/text_font.h"

namespace pelmora {

namespace {

// Windows-1252 places these characters at 0x80 to 0x9F; the other codes equal their code points.
constexpr char32_t cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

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
    // Composed first: a letter and a combining accent that WinAnsi has as one letter are that letter.
    for (char32_t cp : toNfc(decodeUtf8(utf8))) {
        const auto code = winAnsiCode(cp);
        if (!code) failOn(cp);
        out += static_cast<char>(*code);
    }
    return out;
}

double helveticaBoldWidth(std::string_view utf8, double size) {
    long thousandths = 0;
    const std::uint16_t* widths = textFont().widths;
    for (char c : winAnsiBytes(utf8)) thousandths += widths[static_cast<unsigned char>(c)];
    return static_cast<double>(thousandths) * size / 1000;
}

}  // namespace pelmora
