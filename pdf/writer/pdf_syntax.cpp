// Numbers, text strings and byte strings in PDF syntax.
#include "pdf/writer/pdf_syntax.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "book/number_text.h"
#include "book/text.h"

namespace pelmora {
namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

void appendHex16(std::string& out, unsigned unit) {
    // Four hex digits, highest nibble first. For example, 0xE9 becomes "00E9".
    for (int shift = 12; shift >= 0; shift -= 4) out += hexDigits[(unit >> shift) & 0xF];
}

// shortestNumberText writes tiny magnitudes as d.ddde-x; PDF wants the same digits spelled out.
std::string expandExponent(const std::string& text) {
    const std::size_t e = text.find('e');
    if (e == std::string::npos) return text;
    const bool negative = text[0] == '-';
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i)
        if (text[i] != '.') digits += text[i];
    // Example: "1.2e-07" gives digits "12" and exponent -7. The result is "0." plus six zeros plus
    // "12", which is 0.00000012.
    const int exponent = std::atoi(text.c_str() + e + 1);  // only negative here: large values are refused
    return (negative ? "-0." : "0.") + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
}

}  // namespace

std::string pdfNumber(double value) {
    // The check runs before any formatting, so such a value never reaches expandExponent.
    if (!std::isfinite(value) || std::fabs(value) >= 1e21)
        throw std::invalid_argument("number out of range for PDF: " + shortestNumberText(value));
    return expandExponent(shortestNumberText(value));
}

std::string pdfTextString(std::string_view utf8) {
    std::string out = "<FEFF";
    for (char32_t cp : decodeUtf8(utf8)) {
        // Code points above U+FFFF become a surrogate pair. For example, U+1F600 gives v = 0xF600,
        // which produces D83D and then DE00.
        if (cp >= 0x10000) {
            const unsigned v = static_cast<unsigned>(cp) - 0x10000;
            appendHex16(out, 0xD800 + (v >> 10));
            appendHex16(out, 0xDC00 + (v & 0x3FF));
        } else {
            appendHex16(out, static_cast<unsigned>(cp));
        }
    }
    out += '>';
    return out;
}

std::string pdfByteString(std::string_view bytes) {
    std::string out = "(";
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c > 0x7E) {
            out += '\\';
            // Three octal digits, so every byte fits one escape. For example, 0xE9 (233) is
            // written as \351.
            out += static_cast<char>('0' + (c >> 6));
            out += static_cast<char>('0' + ((c >> 3) & 7));
            out += static_cast<char>('0' + (c & 7));
        } else {
            out += ch;
        }
    }
    out += ')';
    return out;
}

}  // namespace pelmora
