// UTF-8 decoding, the page's white-space rules and hexadecimal digits.
#include "book/text.h"

#include <stdexcept>

namespace pelmora {
namespace {

bool inRange(unsigned char b, unsigned char low, unsigned char high) { return b >= low && b <= high; }

// The code point of a sequence utf8SequenceLength accepted.
char32_t codePointOf(std::string_view s, std::size_t pos, std::size_t length) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    if (length == 1) return lead;
    // The lead keeps its low bits: 0xFF >> 3 is 0x1F for two bytes, 0x0F for three and 0x07 for
    // four. Each continuation adds six bits, so C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
    char32_t cp = lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
    return cp;
}

}  // namespace

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::size_t utf8SequenceLength(std::string_view s, std::size_t pos) {
    // A position past the end reads as 0, which no continuation range includes. A truncated
    // sequence therefore returns 0 without indexing beyond s.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(k < s.size() ? s[k] : '\0'); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return 1;
    // The allowed range of the second byte narrows where a lead byte could start an overlong form,
    // a surrogate or a value past U+10FFFF.
    if (inRange(lead, 0xC2, 0xDF)) return inRange(byte(pos + 1), 0x80, 0xBF) ? 2 : 0;
    if (inRange(lead, 0xE0, 0xEF)) {
        // E0 needs a second byte from A0, which excludes overlong three-byte forms. ED stops at
        // 9F, which excludes the surrogates D800 to DFFF.
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
        return inRange(byte(pos + 1), low, high) && inRange(byte(pos + 2), 0x80, 0xBF) ? 3 : 0;
    }
    if (inRange(lead, 0xF0, 0xF4)) {
        // F0 starts at 90, which excludes overlong forms, and F4 ends at 8F, which keeps the value
        // at or below U+10FFFF. Leads C0, C1, F5 to FF and bare continuations all return 0.
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
        return inRange(byte(pos + 1), low, high) && inRange(byte(pos + 2), 0x80, 0xBF) &&
                       inRange(byte(pos + 3), 0x80, 0xBF)
                   ? 4
                   : 0;
    }
    return 0;
}

Utf8Char decodeUtf8At(std::string_view s, std::size_t pos) {
    const std::size_t length = utf8SequenceLength(s, pos);
    // A rejected byte advances just one, so the next byte is tried on its own. "a" E2 80 thus
    // reads as a followed by two U+FFFD.
    if (length == 0) return {0xFFFD, 1};
    return {codePointOf(s, pos, length), length};
}

std::string replaceMalformedUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) {
        if (const std::size_t length = utf8SequenceLength(s, pos)) {
            out.append(s, pos, length);
            pos += length;
        } else {
            // The three UTF-8 bytes of U+FFFD, written once for each rejected byte.
            out += "\xEF\xBF\xBD";
            ++pos;
        }
    }
    return out;
}

std::u32string decodeUtf8(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t length = utf8SequenceLength(utf8, pos);
        if (length == 0) throw std::invalid_argument("text is not UTF-8");
        out += codePointOf(utf8, pos, length);
        pos += length;
    }
    return out;
}

bool isWhiteSpace(char32_t cp) {
    switch (cp) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
        case 0xFEFF: return true;
        default: return cp >= 0x2000 && cp <= 0x200A;  // the rest of the space separators
    }
}

std::vector<std::string> splitAtWhiteSpace(std::string_view s) {
    // It starts with one empty word, so a text without white space gives one word. Each run of
    // white space opens exactly one new word.
    std::vector<std::string> words(1);
    bool inSpace = false;
    for (std::size_t pos = 0; pos < s.size();) {
        const Utf8Char c = decodeUtf8At(s, pos);
        if (isWhiteSpace(c.cp)) {
            if (!inSpace) words.emplace_back();
            inSpace = true;
        } else {
            // The original bytes are appended, so a malformed byte stays in its word as it was
            // rather than as U+FFFD.
            words.back().append(s.substr(pos, c.length));
            inSpace = false;
        }
        pos += c.length;
    }
    return words;
}

std::string_view trimWhiteSpace(std::string_view s) {
    // `begin` is the first byte of the first non-white character and `end` the byte after the last
    // one. With none seen, an empty view is returned.
    std::size_t begin = 0, end = 0;
    bool seen = false;
    for (std::size_t pos = 0; pos < s.size();) {
        const Utf8Char c = decodeUtf8At(s, pos);
        if (!isWhiteSpace(c.cp)) {
            if (!seen) begin = pos;
            seen = true;
            end = pos + c.length;
        }
        pos += c.length;
    }
    return seen ? s.substr(begin, end - begin) : std::string_view{};
}

}  // namespace pelmora
