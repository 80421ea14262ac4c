// The text rules every room shares: UTF-8 read strictly or leniently, the white space of the page's
// own text rules (what a JavaScript \s matches and trim() removes), and hexadecimal digits. Texts
// break, trim and read the same here as on the other side of the page boundary.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// The value of one hexadecimal digit in either case, or -1 for any other character.
int hexDigitValue(char c);

// Length of the well-formed UTF-8 sequence at s[pos], or 0 where there is none (a stray
// continuation byte, a truncated, overlong or surrogate sequence, a value above U+10FFFF). Unicode's
// table of well-formed byte sequences decides.
std::size_t utf8SequenceLength(std::string_view s, std::size_t pos);

// Lenient reading: one character at `pos`, its code point and byte length; a byte that starts no
// well-formed sequence counts as U+FFFD and is one byte long.
struct Utf8Char {
    char32_t cp;
    std::size_t length;
};
Utf8Char decodeUtf8At(std::string_view s, std::size_t pos);

// Lenient reading: calls visit(codepoint) for each character.
template <typename Visit>
void forEachCodepoint(std::string_view s, Visit visit);

// The text with every byte that starts no well-formed sequence written as U+FFFD.
std::string replaceMalformedUtf8(std::string_view s);

// Strict reading: the code points of a UTF-8 text. Throws std::invalid_argument ("text is not
// UTF-8") at the first malformed byte.
std::u32string decodeUtf8(std::string_view utf8);

// The ASCII blanks and line ends, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000 and the byte-order mark U+FEFF.
bool isWhiteSpace(char32_t cp);

// Splits at every run of white space; white space at either end gives an empty first or last word.
std::vector<std::string> splitAtWhiteSpace(std::string_view s);

// The text without white space at either end.
std::string_view trimWhiteSpace(std::string_view s);

template <typename Visit>
void forEachCodepoint(std::string_view s, Visit visit) {
    for (std::size_t pos = 0; pos < s.size();) {
        const Utf8Char c = decodeUtf8At(s, pos);
        visit(c.cp);
        pos += c.length;
    }
}

}  // namespace pelmora
