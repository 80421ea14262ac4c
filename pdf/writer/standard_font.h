// Text with Helvetica-Bold's metrics in WinAnsiEncoding: the codes of a text and its width. The
// font drawn is the embedded one of text_font.h, whose widths are Helvetica-Bold's, so a text is
// measured the way a reader lays it out. No kerning: text is drawn without it, so it is measured
// without it too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

// The WinAnsiEncoding code of a character: the printable characters of the Windows-1252 code
// page. Control characters (tabs and line breaks too) have none.
std::optional<std::uint8_t> winAnsiCode(char32_t character);

// The WinAnsiEncoding bytes of a UTF-8 text. Throws std::invalid_argument naming the first
// character that has no code, e.g. `Helvetica-Bold cannot show "ş" (U+015F): WinAnsiEncoding has no code for it`.
std::string winAnsiBytes(std::string_view utf8);

// The advance width of a UTF-8 text in Helvetica-Bold at `size`, in the units of the size. Throws
// as winAnsiBytes does.
double helveticaBoldWidth(std::string_view utf8, double size);

}  // namespace pelmora
