// UTF-8 walking and the white space of the page's own text rules (what a JavaScript \s matches),
// so that texts break and trim the same on both sides of the page boundary.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// Calls visit(codepoint) for each character; a malformed byte counts as U+FFFD.
template <typename Visit>
void forEachCodepoint(std::string_view s, Visit visit);

bool isWhiteSpace(char32_t cp);

// Splits at every run of white space; white space at either end gives an empty first or last word.
std::vector<std::string> splitAtWhiteSpace(std::string_view s);

// The text without white space at either end.
std::string_view trimWhiteSpace(std::string_view s);

// One character from s at `pos`: its codepoint and byte length.
struct Utf8Char {
    char32_t cp;
    std::size_t length;
};
Utf8Char decodeUtf8At(std::string_view s, std::size_t pos);

template <typename Visit>
void forEachCodepoint(std::string_view s, Visit visit) {
    for (std::size_t pos = 0; pos < s.size();) {
        const Utf8Char c = decodeUtf8At(s, pos);
        visit(c.cp);
        pos += c.length;
    }
}

}  // namespace pelmora
