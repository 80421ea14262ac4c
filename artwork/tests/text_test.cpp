// Texts as the page fonts draw them: composed (NFC) first, every character visible, a hollow box
// for what no face has.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>

#include "artwork/raster/raster_surface.h"
#include "artwork/raster/unicode/nfc.h"
#include "artwork/raster/unicode/utf8.h"
#include "artwork/templates.h"
#include "book/text.h"

namespace pelmora {
namespace {

std::u32string codePoints(const std::string& hexList) {
    std::u32string out;
    std::istringstream in(hexList);
    std::string hex;
    while (in >> hex) out += static_cast<char32_t>(std::stoul(hex, nullptr, 16));
    return out;
}

// Unicode's own conformance file (Debian's unicode-data): for every line, c2 is the NFC form of
// c1, c2 and c3, and c4 that of c4 and c5; every character not listed in part 1 is its own form.
TEST(Nfc, PassesUnicodesConformanceTest) {
    FILE* file = popen("bzcat /usr/share/unicode/NormalizationTest.txt.bz2", "r");
    ASSERT_NE(file, nullptr);
    std::string text;
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) text.append(buffer.data(), n);
    ASSERT_EQ(pclose(file), 0);

    std::istringstream lines(text);
    std::string line;
    int checked = 0, failures = 0;
    bool inPart1 = false;
    std::vector<bool> listedInPart1(0x110000);
    while (std::getline(lines, line)) {
        if (line.rfind("@Part", 0) == 0) {
            inPart1 = line.rfind("@Part1", 0) == 0;
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        std::array<std::u32string, 5> c;
        std::istringstream fields(line);
        for (auto& column : c) {
            std::string field;
            std::getline(fields, field, ';');
            column = codePoints(field);
        }
        if (inPart1) listedInPart1[c[0][0]] = true;
        for (int i : {0, 1, 2})
            if (toNfc(c[static_cast<std::size_t>(i)]) != c[1] && ++failures < 10)
                ADD_FAILURE() << line << " c" << i + 1;
        for (int i : {3, 4})
            if (toNfc(c[static_cast<std::size_t>(i)]) != c[3] && ++failures < 10)
                ADD_FAILURE() << line << " c" << i + 1;
        ++checked;
    }
    EXPECT_GT(checked, 15000);
    for (char32_t cp = 0; cp < 0x110000; ++cp) {
        if (listedInPart1[cp] || (cp >= 0xD800 && cp < 0xE000)) continue;
        const std::u32string one(1, cp);
        if (toNfc(one) != one && ++failures < 10) ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp);
    }
}

// A white raster with the text drawn in black at 100 px, its left end at x 20, baseline at 150.
struct Drawn {
    Raster raster{1, 1};
    bool inkBetween(double from, double to) const {
        for (int y = 0; y < raster.height(); ++y)
            for (int x = std::max(0, static_cast<int>(from)); x < std::min(raster.width(), static_cast<int>(to) + 1);
                 ++x)
                if (raster.pixel(x, y).r < 128) return true;
        return false;
    }
};

Drawn draw(std::string_view font, std::string_view text) {
    RasterSurface s(2400, 200);
    s.setFillColor("#ffffff");
    s.fillRect(0, 0, 2400, 200);
    s.setFillColor("#000000");
    s.setFont(font);
    s.fillText(text, 20, 150);
    return {std::move(s.raster())};
}

// Every character shows ink, or a box, where it stands: between the widths of the texts before it
// and through it. Accents that compose draw as the precomposed letter, in both families.
TEST(TextPixels, EveryCharacterShowsWhereItStands) {
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x81\xAC\xE3\x82\x8A\xE3\x81\x88";
    for (const char* font : {"bold 100px Georgia, serif", "100px Helvetica, Arial, sans-serif"})
        for (const std::string& text :
             {japanese, std::string("Owls \xF0\x9F\xA6\x89 and Cats"), std::string("Cafe\xCC\x81"),
              std::string("\xC8\x98"
                          "a\xCC\xA7"
                          "\xCC\x8C")}) {
            SCOPED_TRACE(std::string(font) + " " + text);
            RasterSurface measure(1, 1);
            measure.setFont(font);
            const Drawn d = draw(font, text);
            const std::u32string cps = toNfc(decodeUtf8(text));
            // The NFC form's characters one by one; a mark of no width has its ink just before it.
            std::string prefix;
            for (char32_t cp : cps) {
                const double from = 20 + measure.measureText(prefix);
                prefix += utf8Of(cp);
                const double to = 20 + measure.measureText(prefix);
                if (isWhiteSpace(cp)) continue;
                EXPECT_TRUE(to > from ? d.inkBetween(from, to) : d.inkBetween(from - 60, from))
                    << "U+" << std::hex << static_cast<unsigned>(cp);
            }
        }
    for (const char* font : {"bold 100px Georgia, serif", "100px Helvetica, Arial, sans-serif"}) {
        const Raster decomposed = draw(font, "Cafe\xCC\x81").raster, composed = draw(font, "Caf\xC3\xA9").raster;
        EXPECT_TRUE(std::equal(decomposed.data(), decomposed.data() + decomposed.stride() * 200, composed.data()))
            << font;
    }
}

// A character none of the faces has is a hollow box about the height of a capital and 0.6 of the
// size wide; its inside stays white.
TEST(TextPixels, MissingCharacterIsAHollowBox) {
    const Drawn d = draw("100px sans-serif", "\xE6\x97\xA5");  // 日
    int minX = 2400, maxX = -1, minY = 200, maxY = -1;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 2400; ++x)
            if (d.raster.pixel(x, y).r < 128) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0) << "no ink";
    EXPECT_NEAR(maxX - minX, 50, 4);  // (1126 - 102) / 2048 of the size
    EXPECT_NEAR(maxY - minY, 88, 4);  // (1444 + 362) / 2048
    EXPECT_EQ(d.raster.pixel((minX + maxX) / 2, (minY + maxY) / 2), (Rgb{255, 255, 255}));
    RasterSurface s(1, 1);
    s.setFont("100px sans-serif");
    EXPECT_NEAR(s.measureText("\xE6\x97\xA5"), 60, 0.1);  // 1229 / 2048 of the size
}

// A title in a script the fonts do not draw still shows on the title page: the boxes print.
TEST(TextPixels, TitleInAnotherScriptShowsOnTheTitlePage) {
    Book book = newBook();
    book.title = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x81\xAC\xE3\x82\x8A\xE3\x81\x88";
    const RasterSize size = templateRasterSize(book);
    RasterSurface s(size.w, size.h);
    drawTemplate(s, "title", book, 24, [] { return 2026; });
    int ink = 0;
    for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x) ink += s.raster().pixel(x, y).r < 128;
    EXPECT_GT(ink, 1000);
}

}  // namespace
}  // namespace pelmora
