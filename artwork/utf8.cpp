/*
 * Decodes UTF-8 one character at a time. Any malformed or truncated sequence becomes U+FFFD with a
 * length of one byte, so a walk always advances and resynchronises at the next byte. The
 * white-space test, the split and the trim all walk the text through decodeUtf8At.
 */
#include "artwork/utf8.h"

namespace pelmora {

Utf8Char decodeUtf8At(std::string_view s, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) return {b0, 1};
    std::size_t length = b0 >= 0xf0 && b0 < 0xf5 ? 4 : b0 >= 0xe0 ? 3 : b0 >= 0xc2 && b0 < 0xe0 ? 2 : 0;
    // Lead bytes 0xf5 and up fall into the ">= 0xe0" branch above, so they are reset here.
    if (b0 >= 0xf5) length = 0;
    if (length == 0 || pos + length > s.size()) return {0xfffd, 1};
    // Keeps the payload bits of the lead byte: 0x1f for length 2, 0x0f for 3, 0x07 for 4.
    char32_t cp = b0 & (0xff >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xc0) != 0x80) return {0xfffd, 1};
        // E2 82 AC: 0x2, then 0x82, then (0x82<<6)|0x2c = 0x20ac.
        cp = (cp << 6) | (b & 0x3f);
    }
    // Overlong forms and surrogates are not characters.
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10ffff)) ||
        (cp >= 0xd800 && cp <= 0xdfff))
        return {0xfffd, 1};
    return {cp, length};
}

bool isWhiteSpace(char32_t cp) {
    switch (cp) {
        case 0x09: case 0x0a: case 0x0b: case 0x0c: case 0x0d: case 0x20: case 0xa0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202f: case 0x205f: case 0x3000: case 0xfeff:
            return true;
        default:
            // The only range is U+2000 to U+200A; every other white-space character is listed
            // singly above.
            return cp >= 0x2000 && cp <= 0x200a;
    }
}

std::vector<std::string> splitAtWhiteSpace(std::string_view s) {
    // The list starts with one empty word, so empty input yields {""}, and " a b " yields {"",
    // "a", "b", ""}.
    std::vector<std::string> words(1);
    bool inSpace = false;
    for (std::size_t pos = 0; pos < s.size();) {
        const Utf8Char c = decodeUtf8At(s, pos);
        if (isWhiteSpace(c.cp)) {
            if (!inSpace) words.emplace_back();
            inSpace = true;
        } else {
            // The original bytes are copied, so a malformed byte stays as it was rather than
            // becoming U+FFFD.
            words.back().append(s.substr(pos, c.length));
            inSpace = false;
        }
        pos += c.length;
    }
    return words;
}

std::string_view trimWhiteSpace(std::string_view s) {
    std::size_t begin = 0, end = 0;
    bool seen = false;
    for (std::size_t pos = 0; pos < s.size();) {
        const Utf8Char c = decodeUtf8At(s, pos);
        if (!isWhiteSpace(c.cp)) {
            // A malformed byte decodes as U+FFFD, which is not white space, so it bounds the
            // trimmed text.
            if (!seen) begin = pos;
            seen = true;
            end = pos + c.length;
        }
        pos += c.length;
    }
    // The result views s's storage; all-white or empty input gives an empty view.
    return seen ? s.substr(begin, end - begin) : std::string_view{};
}

}  // namespace pelmora
