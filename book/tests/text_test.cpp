// The shared text rules: UTF-8 readings, white space, colour texts and the blank title.
#include <gtest/gtest.h>

#include <stdexcept>

#include "book/color.h"
#include "book/preflight.h"
#include "book/text.h"

namespace pelmora {
namespace {

// Each case read both ways: the lenient code points, and the strict ones or a refusal.
TEST(Utf8, StrictAndLenientReadings) {
    // `lenient` is what forEachCodepoint yields. `wellFormed` says whether decodeUtf8 must give
    // the same code points or throw.
    struct Case {
        const char* name;
        std::string text;
        std::u32string lenient;
        bool wellFormed;
    };
    // Each rejected byte is its own U+FFFD. The truncated E2 80 gives two, and ED A0 80 gives
    // three, because ED takes no second byte above 9F.
    const Case cases[] = {
        {"ASCII", "ab", U"ab", true},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\xA6\x89", U"\u00E9\u20AC\U0001F989", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF", true},
        {"stray continuation", "a\x80", U"a\uFFFD", false},
        {"truncated at the end", "a\xE2\x80", U"a\uFFFD\uFFFD", false},
        {"lead byte before ASCII", "\xC2 ", U"\uFFFD ", false},
        {"overlong two bytes", "\xC0\xA0", U"\uFFFD\uFFFD", false},
        {"overlong three bytes", "\xE0\x9F\xBF", U"\uFFFD\uFFFD\uFFFD", false},
        {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {"never a lead byte", "\xFF\xF5", U"\uFFFD\uFFFD", false},
    };
    for (const Case& c : cases) {
        std::u32string read;
        forEachCodepoint(c.text, [&](char32_t cp) { read += cp; });
        EXPECT_EQ(read, c.lenient) << c.name;
        if (c.wellFormed) {
            EXPECT_EQ(decodeUtf8(c.text), c.lenient) << c.name;
            // Well-formed text passes replaceMalformedUtf8 byte for byte.
            EXPECT_EQ(replaceMalformedUtf8(c.text), c.text) << c.name;
        } else {
            EXPECT_THROW(decodeUtf8(c.text), std::invalid_argument) << c.name;
        }
    }
    // FF and the truncated E2 80 are replaced one byte at a time, while the well-formed C3 A9
    // between them is kept.
    EXPECT_EQ(replaceMalformedUtf8("a\xFF\xC3\xA9\xE2\x80"), "a\uFFFD\u00E9\uFFFD\uFFFD");
}

TEST(WhiteSpace, AsJavaScriptTrimsAndSplits) {
    // Runs of white space at either end give the empty first and last words; U+3000 separates a
    // from b.
    EXPECT_EQ(splitAtWhiteSpace("  a\u3000b  "), (std::vector<std::string>{"", "a", "b", ""}));
    // The lone C2 is a character of its own rather than white space, so its byte stays in the word
    // "a".
    EXPECT_EQ(splitAtWhiteSpace("a\xC2 b"), (std::vector<std::string>{"a\xC2", "b"}));
    EXPECT_EQ(trimWhiteSpace("\u00a0 x y \t"), "x y");
    EXPECT_EQ(trimWhiteSpace(" \u2003 "), "");
    EXPECT_EQ(trimWhiteSpace("\uFEFF\u2028x\u205F\u202F"), "x");
    // A zero-width space is no white space to JavaScript.
    EXPECT_EQ(trimWhiteSpace("\u200Bx"), "\u200Bx");
}

TEST(BlankTitle, OnlyWhiteSpace) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {" \t\n", true},
        {"\u3000\u00A0\u2009", true},
        {" a ", false},
        {"\u200B", false},
        // Malformed bytes are characters, never spaces, even where their bits would spell one.
        {"\xC0\xA0", false},
        {"\xC2\x20", false},
    };
    for (const auto& [title, blank] : cases) EXPECT_EQ(isBlankTitle(title), blank) << title;
}

TEST(Color, CanvasForms) {
    // A "#" with three or six hex digits in either case. Three digits are each doubled, so #0f8
    // gives 0, 255, 136.
    const std::pair<const char*, std::optional<Rgb>> cases[] = {
        {"#ffffff", Rgb{255, 255, 255}}, {"#fff", Rgb{255, 255, 255}}, {"#1a1a1a", Rgb{26, 26, 26}},
        {"#8A8a8A", Rgb{138, 138, 138}}, {"#0f8", Rgb{0, 255, 136}},   {"ffffff", std::nullopt},
        {"#ffff", std::nullopt},         {"#ggg", std::nullopt},       {"", std::nullopt},
        {"red", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parseColor(text), want) << text;
}

TEST(Color, CoverFormsOrDarkGrey) {
    const Rgb grey{0x22, 0x22, 0x22};
    // Unicode white space is trimmed and six digits are taken with or without "#". Anything else,
    // including the three-digit form, gives 0x222222.
    const std::pair<const char*, Rgb> cases[] = {
        {"#1f2937", {31, 41, 55}},
        {"#ffffff", {255, 255, 255}},
        {"  1F2937\t", {31, 41, 55}},
        {"\xE2\x80\x83#1f2937\xC2\xA0\n", {31, 41, 55}},  // Unicode white space
        {"#fff", grey},
        {"#1f293780", grey},
        {"red", grey},
        {"", grey},
        {"##1f2937", grey},
        {"#1f 937", grey},
        {"#00000g", grey},
        {"\xC2#1f2937", grey},  // a malformed byte is no white space
        {"#000000", {0, 0, 0}},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parseCoverColor(text), want) << text;
}

}  // namespace
}  // namespace pelmora
