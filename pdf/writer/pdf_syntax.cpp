#include "pdf/writer/pdf_syntax.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "book/number_text.h"

namespace pelmora {
namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

void appendHex16(std::string& out, unsigned unit) {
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
    const int exponent = std::atoi(text.c_str() + e + 1);  // only negative here: large values are refused
    return (negative ? "-0." : "0.") + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
}

}  // namespace

std::string pdfNumber(double value) {
    if (!std::isfinite(value) || std::fabs(value) >= 1e21)
        throw std::invalid_argument("number out of range for PDF: " + shortestNumberText(value));
    return expandExponent(shortestNumberText(value));
}

std::u32string decodeUtf8(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        int extra;
        char32_t cp;
        if (lead < 0x80) {
            extra = 0;
            cp = lead;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            extra = 2;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            throw std::invalid_argument("text is not UTF-8");
        }
        if (i + static_cast<std::size_t>(extra) >= utf8.size() && extra > 0)
            throw std::invalid_argument("text is not UTF-8");
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) throw std::invalid_argument("text is not UTF-8");
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            throw std::invalid_argument("text is not UTF-8");
        out += cp;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string pdfTextString(std::string_view utf8) {
    std::string out = "<FEFF";
    for (char32_t cp : decodeUtf8(utf8)) {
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
