// The template pages: the layout of every kind, wrapped text, rendered pages, the cache and its
// key, and the list of templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "artwork/raster/raster_surface.h"
#include "artwork/templates.h"
#include "book/geometry.h"
#include "recording_surface.h"
#include "test_images.h"

namespace pelmora {
namespace {

using testing::Call;
using testing::RecordingSurface;

// Starts from newBook() and changes only trim and bleed, so every other field keeps its default.
Book bookOf(const char* trim, bool bleed) {
    Book book = newBook();
    book.trim = trim;
    book.bleed = bleed;
    return book;
}

int year2026() { return 2026; }

// Draws one kind onto a fresh RecordingSurface and hands back its call list; with the default
// advance of 10, a line's measured width is ten times its character count.
RecordingSurface record(std::string_view kind, const Book& book, int count, double advance = 10) {
    RecordingSurface s(advance);
    drawTemplate(s, kind, book, count, year2026);
    return s;
}

TEST(PageTemplates, KindsAndLabelsInMenuOrder) {
    const std::pair<const char*, const char*> want[] = {
        {"blank", "Blank page"},
        {"lined", "Lined (wide ruled)"},
        {"grid", "Grid \u00bc\""},
        {"dots", "Dot grid \u00bc\""},
        {"belongs", "\u201cThis book belongs to\u201d"},
        {"title", "Title page"},
        {"copyright", "Copyright page"},
        {"testcolors", "Test your colors"},
    };
    // Asserting the size first stops the loop below from indexing past either list.
    ASSERT_EQ(pageTemplates().size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(pageTemplates()[i].kind, want[i].first);
        EXPECT_EQ(pageTemplates()[i].label, want[i].second);
    }
}

// The layout figures of the ruled kinds, by book and printed page count.
struct Layout {
    // Row label, shown through SCOPED_TRACE when a check fails.
    const char* name;
    Book book;
    int count;
    // Expected raster size in pixels at 300 per inch; 8.5 × 300 = 2550, and with bleed 8.625 × 300
    // = 2587.5, which rounds to 2588.
    int rasterW, rasterH;
    // Expected frame in raster pixels; centre is left + width / 2, e.g. 112.5 + 2325 / 2 = 1275.
    double left, top, width, height, centre;
    // Count of lined strokes and the y of the first and last. They are 103.125 px apart, so on US
    // Letter the first is at 75 + 103.125 = 178.125 and the thirtieth at 178.125 + 29 × 103.125 =
    // 3168.75.
    int lined;
    double linedFirst, linedLast;
    // Grid lines are 75 px apart and stop at the last step inside the frame. With left 262.5 and
    // width 2062.5, the right edge is 2325, so the 28th vertical line is at 262.5 + 27 × 75 =
    // 2287.5.
    int vertical;
    double verticalLast;
    int horizontal;
    double horizontalLast;
};

TEST(TemplateLayout, FrameAndRuledLinesByBook) {
    // Across, the frame is the part both sides' safe areas share: without bleed it keeps the gutter
    // from both trim edges; with bleed, the outside margin from the right-hand page's outer edge and
    // the gutter, or the left-hand page's outside margin and bleed when larger, from its left.
    const Layout rows[] = {
        {"US Letter", bookOf("8.5x11", false), 24, 2550, 3300, 112.5, 75, 2325, 3150, 1275, 30, 178.125, 3168.75, 32,
         2437.5, 43, 3225},
        {"US Letter, 151 pages", bookOf("8.5x11", false), 151, 2550, 3300, 150, 75, 2250, 3150, 1275, 30, 178.125,
         3168.75, 31, 2400, 43, 3225},
        {"US Letter, bleed", bookOf("8.5x11", true), 150, 2588, 3375, 150, 150, 2287.5, 3075, 1293.75, 29, 253.125,
         3140.625, 31, 2400, 42, 3225},
        {"US Letter, bleed, 151 pages", bookOf("8.5x11", true), 151, 2588, 3375, 150, 150, 2287.5, 3075, 1293.75, 29,
         253.125, 3140.625, 31, 2400, 42, 3225},
        {"US Letter, bleed, 701 pages", bookOf("8.5x11", true), 701, 2588, 3375, 262.5, 150, 2062.5, 3075, 1293.75, 29,
         253.125, 3140.625, 28, 2287.5, 42, 3225},
        {"unknown trim acts as US Letter", bookOf("letter", false), 24, 2550, 3300, 112.5, 75, 2325, 3150, 1275, 30,
         178.125, 3168.75, 32, 2437.5, 43, 3225},
    };
    for (const Layout& row : rows) {
        SCOPED_TRACE(row.name);
        const RasterSize size = templateRasterSize(row.book);
        EXPECT_EQ(size.w, row.rasterW);
        EXPECT_EQ(size.h, row.rasterH);
        // The frame depends on the page count: 151 and 701 pages move the left edge from 112.5 to
        // 150 and 262.5.
        const TemplateFrame f = templateFrame(row.book, row.count);
        EXPECT_EQ(f.left, row.left);
        EXPECT_EQ(f.top, row.top);
        EXPECT_EQ(f.width, row.width);
        EXPECT_EQ(f.height, row.height);
        EXPECT_EQ(f.centre, row.centre);

        // Only strokes are kept, so the white page fill drawn first is not counted as a line.
        const auto lined = record("lined", row.book, row.count).only("strokeLine");
        ASSERT_EQ(static_cast<int>(lined.size()), row.lined);
        EXPECT_EQ(lined.front().args,
                  (std::vector<double>{row.left, row.linedFirst, row.left + row.width, row.linedFirst}));
        EXPECT_EQ(lined.back().args[1], row.linedLast);
        for (const Call& c : lined) {
            EXPECT_EQ(c.stroke, "#8a8a8a");
            EXPECT_EQ(c.lineWidth, 2);
        }

        const auto grid = record("grid", row.book, row.count).only("strokeLine");
        // Grid strokes come in two runs: all verticals, then all horizontals. The indexes below
        // depend on that order.
        ASSERT_EQ(static_cast<int>(grid.size()), row.vertical + row.horizontal);
        const Call& firstV = grid[0];
        const Call& lastV = grid[static_cast<std::size_t>(row.vertical - 1)];
        const Call& firstH = grid[static_cast<std::size_t>(row.vertical)];
        EXPECT_EQ(firstV.args, (std::vector<double>{row.left, row.top, row.left, row.top + row.height}));
        EXPECT_EQ(lastV.args[0], row.verticalLast);
        EXPECT_EQ(firstH.args, (std::vector<double>{row.left, row.top, row.left + row.width, row.top}));
        EXPECT_EQ(grid.back().args[1], row.horizontalLast);
        EXPECT_EQ(firstV.stroke, "#b5b5b5");
        EXPECT_EQ(firstV.lineWidth, 1.5);

        // Dots sit on the grid's crossings, columns in the outer loop.
        const auto dots = record("dots", row.book, row.count).only("fillCircle");
        ASSERT_EQ(static_cast<int>(dots.size()), row.vertical * row.horizontal);
        EXPECT_EQ(dots[0].args, (std::vector<double>{row.left, row.top, 4}));
        // dots[1] sits one grid step lower in the same column, which is how the column-major order
        // is checked.
        EXPECT_EQ(dots[1].args, (std::vector<double>{row.left, row.top + 75, 4}));
        // The last dot lies at the crossing of the last vertical and last horizontal lines, so
        // dots cover the grid's crossings and nothing outside them.
        EXPECT_EQ(dots.back().args, (std::vector<double>{row.verticalLast, row.horizontalLast, 4}));
        EXPECT_EQ(dots[0].fill, "#9a9a9a");
    }
}

TEST(TemplateLayout, RasterSizeRoundsHalvesUp) {
    // A raster size ending in .5 rounds up, not to even.
    EXPECT_EQ(templateRasterSize(bookOf("a4", true)).w, 2519);  // 2518.5
    EXPECT_EQ(templateRasterSize(bookOf("a4", true)).h, 3582);
    EXPECT_EQ(templateRasterSize(bookOf("a4", false)).w, 2481);
    EXPECT_EQ(templateRasterSize(bookOf("6x9", true)).w, 1838);  // 1837.5
}

TEST(TemplateLayout, EveryKindStartsOnAWhitePageOfTheRasterSize) {
    const Book book = bookOf("a4", true);
    // An unknown kind still draws a page; it is not rejected.
    for (const char* kind : {"blank", "lined", "title", "no-such-kind"}) {
        const auto calls = record(kind, book, 24).calls;
        ASSERT_FALSE(calls.empty()) << kind;
        EXPECT_EQ(calls[0].op, "fillRect") << kind;
        // A4 with bleed comes to 2518.5 px across, which rounds to 2519, so the fill covers the
        // whole rounded raster.
        EXPECT_EQ(calls[0].args, (std::vector<double>{0, 0, 2519, 3582})) << kind;
        EXPECT_EQ(calls[0].fill, "#ffffff") << kind;
    }
    // blank and unknown kinds draw nothing after the white fill.
    EXPECT_EQ(record("blank", book, 24).calls.size(), 1u);
    EXPECT_EQ(record("no-such-kind", book, 24).calls.size(), 1u);
}

TEST(TemplateLayout, TestColorsBlock) {
    const auto s = record("testcolors", bookOf("8.5x11", false), 24);
    const auto heading = s.only("fillText");
    ASSERT_EQ(heading.size(), 1u);
    EXPECT_EQ(heading[0].text, "Test your colors");
    // The heading is centred on the frame's centre at x 1275.
    EXPECT_EQ(heading[0].args, (std::vector<double>{1275, 225}));
    EXPECT_EQ(heading[0].font, "bold 108px Georgia, serif");
    EXPECT_EQ(heading[0].align, TextAlign::center);
    EXPECT_EQ(heading[0].fill, "#1a1a1a");

    const auto circles = s.only("strokeCircle");
    // 40 circles make 5 columns by 8 rows, 356.25 px apart both ways, as the last circle's
    // position shows.
    ASSERT_EQ(circles.size(), 40u);
    EXPECT_EQ(circles[0].args, (std::vector<double>{562.5, 553.125, 128.25}));
    // Rows in the outer loop: the second circle is the next column.
    EXPECT_EQ(circles[1].args, (std::vector<double>{562.5 + 356.25, 553.125, 128.25}));
    EXPECT_EQ(circles.back().args, (std::vector<double>{562.5 + 4 * 356.25, 553.125 + 7 * 356.25, 128.25}));
    EXPECT_EQ(circles[0].stroke, "#1a1a1a");
    EXPECT_EQ(circles[0].lineWidth, 3);
}

TEST(TemplateLayout, BelongsLine) {
    const auto s = record("belongs", bookOf("8.5x11", false), 24);
    const auto text = s.only("fillText");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].text, "This book belongs to");
    // The baseline is 38% of the way down the frame: 75 + 0.38 × 3150 = 1272.
    EXPECT_EQ(text[0].args, (std::vector<double>{1275, 75 + 0.38 * 3150}));
    EXPECT_EQ(text[0].font, "126px Georgia, serif");
    const auto line = s.only("strokeLine");
    ASSERT_EQ(line.size(), 1u);
    // The rule is centred on the frame and spans 64% of its width: 1275 ± 0.32 × 2325 = 531 to
    // 2019.
    EXPECT_EQ(line[0].args, (std::vector<double>{1275 - 0.32 * 2325, 1650, 1275 + 0.32 * 2325, 1650}));
    EXPECT_EQ(line[0].lineWidth, 3);
    EXPECT_EQ(line[0].stroke, "#1a1a1a");
}

struct TitleCase {
    const char* name;
    const char* title;
    const char* subtitle;
    const char* author;
    std::vector<std::string> texts;  // in drawing order
};

TEST(TemplateLayout, TitlePageBlocks) {
    // 10 px per character: the title wraps at 186 characters, the subtitle at 162.
    const std::string longWord(200, 'W');
    const std::string longTitle = "Big " + longWord + " end";
    // An empty title is drawn as "Untitled". A title of only white space draws no line at all, and
    // neither do the empty subtitle and author.
    const TitleCase cases[] = {
        {"everything", "Moon Garden", "A colouring book", "Ada Wren", {"Moon Garden", "A colouring book", "Ada Wren"}},
        {"empty title", "", "", "", {"Untitled"}},
        {"white space title draws no title line", "  \t ", "", "", {}},
        {"word wider than the title width", longTitle.c_str(), "", "", {"Big", longWord, "end"}},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        Book book = bookOf("8.5x11", false);
        book.title = c.title;
        book.subtitle = c.subtitle;
        book.author = c.author;
        const auto texts = record("title", book, 24).only("fillText");
        ASSERT_EQ(texts.size(), c.texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].text, c.texts[i]);
            EXPECT_EQ(texts[i].args[0], 1275);
            EXPECT_EQ(texts[i].align, TextAlign::center);
            EXPECT_EQ(texts[i].fill, "#1a1a1a");
        }
    }
    // The three blocks sit at 36%, 50% and 78% of the frame's height, each in its own font size.
    Book book = bookOf("8.5x11", false);
    book.title = "T";
    book.subtitle = "S";
    book.author = "A";
    const auto texts = record("title", book, 24).only("fillText");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].args[1], 75 + 0.36 * 3150);
    EXPECT_EQ(texts[0].font, "bold 165px Georgia, serif");
    EXPECT_EQ(texts[1].args[1], 75 + 0.5 * 3150);
    // 0.28 in × 300 is not exactly 84 in binary; the size is never made whole.
    EXPECT_EQ(texts[1].font, "84.00000000000001px Georgia, serif");
    EXPECT_EQ(texts[2].args[1], 75 + 0.78 * 3150);
    EXPECT_EQ(texts[2].font, "72px Georgia, serif");
}

// A line wider than the frame (2325 px on US Letter, 24 pages) is drawn at the size at which it
// spans the frame exactly; narrower lines keep their size.
TEST(TemplateLayout, LinesWiderThanTheFrameAreDrawnSmaller) {
    // The recording surface ignores the font when measuring, so this word measures 3000 px at
    // every size. The shrink factor is therefore 2325 / 3000 = 0.775 for each line: 165 × 0.775 =
    // 127.875 and 72 × 0.775 = 55.8.
    const std::string word(300, 'W');  // 3000 px at 10 px a character
    struct Case {
        const char* kind;
        const char* title;
        const char* author;
        std::vector<std::string> fonts;  // of the drawn lines, in order
    };
    const Case cases[] = {
        {"title", word.c_str(), "", {"bold 127.875px Georgia, serif"}},
        {"title", "Big", word.c_str(), {"bold 165px Georgia, serif", "55.8px Georgia, serif"}},
        {"copyright", word.c_str(), "", {"30.225px Helvetica, Arial, sans-serif", "39px Helvetica, Arial, sans-serif"}},
    };
    for (const Case& c : cases) {
        // The trace names the kind and the title length, since the cases share a kind.
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(std::string(c.title).size()));
        Book book = bookOf("8.5x11", false);
        book.title = c.title;
        book.author = c.author;
        const auto texts = record(c.kind, book, 24).only("fillText");
        ASSERT_GE(texts.size(), c.fonts.size());
        for (std::size_t i = 0; i < c.fonts.size(); ++i) EXPECT_EQ(texts[i].font, c.fonts[i]) << i;
    }
}

TEST(TemplateLayout, TitleLinesStepByTheLineHeight) {
    Book book = bookOf("8.5x11", false);
    // Each word is 1500 px and the pair is 3010 px, over the 1860 px the title may span, so the
    // title breaks into exactly two lines.
    book.title = std::string(150, 'a') + " " + std::string(150, 'b');
    const auto texts = record("title", book, 24).only("fillText");
    ASSERT_EQ(texts.size(), 2u);
    // The step is 0.62 in at 300 per inch, 186 px. It is computed the same way as in the code, so
    // exact equality holds.
    EXPECT_EQ(texts[1].args[1] - texts[0].args[1], 0.62 * 300);
}

struct CopyrightCase {
    const char* name;
    const char* title;
    const char* author;
    const char* first;
    const char* notice;
};

TEST(TemplateLayout, CopyrightLines) {
    const CopyrightCase cases[] = {
        {"title and author", "Moon Garden", "Ada Wren", "Moon Garden", "Copyright \u00a9 2026 Ada Wren"},
        {"no author ends with the year", "Moon Garden", "", "Moon Garden", "Copyright \u00a9 2026"},
        {"empty title", "", "Ada Wren", "Untitled", "Copyright \u00a9 2026 Ada Wren"},
        {"white space title is kept", "   ", "  Ada  ", "   ", "Copyright \u00a9 2026   Ada"},
    };
    for (const CopyrightCase& c : cases) {
        SCOPED_TRACE(c.name);
        Book book = bookOf("8.5x11", false);
        book.title = c.title;
        book.author = c.author;
        const auto lines = record("copyright", book, 24).only("fillText");
        // Empty strings are drawn as lines too, so each one still moves the next line down by a
        // step.
        const std::vector<std::string> want = {c.first,
                                               c.notice,
                                               "All rights reserved.",
                                               "",
                                               "No part of this book may be reproduced in any form",
                                               "without written permission from the publisher,",
                                               "except for brief quotations in a review.",
                                               "",
                                               "Independently published."};
        ASSERT_EQ(lines.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(lines[i].text, want[i]);
            // Every line starts at the frame's left edge (112.5) and steps 60 px from 75 + 0.72 ×
            // 3150 = 2343.
            EXPECT_EQ(lines[i].args, (std::vector<double>{112.5, 75 + 0.72 * 3150 + static_cast<double>(i) * 60}));
            EXPECT_EQ(lines[i].align, TextAlign::left);
            EXPECT_EQ(lines[i].font, "39px Helvetica, Arial, sans-serif");
        }
    }
}

TEST(TemplateLayout, CopyrightPageWithoutAClockFails) {
    RecordingSurface s;
    EXPECT_THROW(drawTemplate(s, "copyright", newBook(), 24, {}), std::logic_error);
    EXPECT_NO_THROW(drawTemplate(s, "lined", newBook(), 24, {}));
}

struct WrapCase {
    const char* name;
    const char* text;
    double maxWidth;
    std::vector<std::string> lines;
};

// Cases are traced with 10 px per character. In the first, "aaa bbb" is 70 px, which is not over
// 70, so it stays; adding " ccc" would make 110.
TEST(WrapText, GreedyLinesByMeasuredWidth) {
    // The no-break spaces are two bytes each in UTF-8 but measure one character each, and they
    // count as white space.
    const WrapCase cases[] = {
        {"a line exactly at the limit stays", "aaa bbb ccc", 70, {"aaa bbb", "ccc"}},
        {"runs of white space become one blank", "a  \t\n b\u00a0\u00a0c", 1000, {"a b c"}},
        {"leading white space is dropped", "   lead", 1000, {"lead"}},
        {"trailing white space leaves one blank", "trail  ", 1000, {"trail "}},
        {"trailing blank that does not fit is dropped", "abcde ", 50, {"abcde"}},
        {"white space only draws nothing", " \t ", 1000, {}},
        {"empty text draws nothing", "", 1000, {}},
        {"a word wider than the limit stands alone",
         "hi incomprehensibilities yo",
         50,
         {"hi", "incomprehensibilities", "yo"}},
        {"a first word wider than the limit", "incomprehensibilities yo", 50, {"incomprehensibilities", "yo"}},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSurface s(10);
        // The arguments after the text are x 7, first baseline y 100, the width limit, and a step
        // of 20 px between lines.
        wrapText(s, c.text, 7, 100, c.maxWidth, 20);
        // wrapText makes no calls besides fillText, so the call count equals the line count, and
        // an empty result means nothing was drawn.
        ASSERT_EQ(s.calls.size(), c.lines.size());
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(s.calls[i].text, c.lines[i]);
            EXPECT_EQ(s.calls[i].args, (std::vector<double>{7, 100 + 20.0 * static_cast<double>(i)}));
        }
    }
}

// The key holds the gutter in inches, not the page count, so counts with the same gutter share a
// key. The trim is kept exactly as given, so "a5" and "A5" differ.
TEST(TemplateCacheKey, SevenValuesJoined) {
    Book book = bookOf("a5", true);
    book.title = "T|x";
    book.subtitle = "";
    book.author = "Ada";
    // The "|" inside the title is written unchanged, so the key shows eight pieces for seven
    // values.
    EXPECT_EQ(templateCacheKey("lined", book, 24), "lined|a5|true|0.375|T|x||Ada");
    EXPECT_EQ(templateCacheKey("grid", book, 151), "grid|a5|true|0.5|T|x||Ada");
    EXPECT_EQ(templateCacheKey("grid", book, 701), "grid|a5|true|0.875|T|x||Ada");
    book.trim = "A5";
    book.bleed = false;
    EXPECT_EQ(templateCacheKey("x", book, 0), "x|A5|false|0.375|T|x||Ada");
}

// An encoder that hands back a token instead of a JPEG and counts its calls, optionally failing.
struct FakeEncoder {
    // Counts every call, failed ones included.
    int calls = 0;
    int failures = 0;  // the first `failures` calls yield nothing
    // The lambda holds this, so the FakeEncoder must outlive any cache given the result.
    JpegEncoder fn() {
        return [this](const Raster&, double) -> std::optional<std::vector<std::uint8_t>> {
            if (calls++ < failures) return std::nullopt;
            // These four bytes are only the JPEG start-of-image and end-of-image markers.
            return std::vector<std::uint8_t>{0xff, 0xd8, 0xff, 0xd9};
        };
    }
};

TEST(TemplateCache, EqualKeysGiveTheVeryAssetAndOthersDrawAnew) {
    FakeEncoder encoder;
    TemplateCache cache(year2026, encoder.fn());
    const Book book = bookOf("8.5x11", false);
    const ImageRef a = cache.render("lined", book, 24);
    // 24 and 150 pages share a gutter and so a key; the same asset comes back and the encoder is
    // not called again.
    EXPECT_EQ(cache.render("lined", book, 150), a);
    EXPECT_EQ(encoder.calls, 1);

    Book other = book;
    other.paper = "cream";
    other.ink = "color-premium";
    other.blankAfterEach = true;
    // Paper, ink and blankAfterEach are not in the key, so they reuse the asset.
    EXPECT_EQ(cache.render("lined", other, 100), a);
    EXPECT_EQ(encoder.calls, 1);

    // 151 pages changes the gutter, so the page is drawn and encoded again and gets its own id.
    const ImageRef b = cache.render("lined", book, 151);
    EXPECT_NE(b, a);
    EXPECT_NE(b->id, a->id);
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(a->mime, "image/jpeg");
    EXPECT_EQ(a->pxW, 2550);
    EXPECT_EQ(a->pxH, 3300);

    // Title, subtitle and author belong to the key of every kind, also of those that draw no text.
    Book retitled = book;
    retitled.author = "Ada";
    EXPECT_NE(cache.render("lined", retitled, 24), a);
}

TEST(TemplateCache, EncoderYieldingNothingFailsAndCachesNothing) {
    FakeEncoder encoder;
    encoder.failures = 1;
    TemplateCache cache(year2026, encoder.fn());
    try {
        // The first encode yields nothing, and render turns that into a runtime_error.
        cache.render("grid", newBook(), 24);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "toBlob failed");
    }
    EXPECT_EQ(cache.size(), 0u);
    // Because the failure was not cached, this second render encodes again and succeeds; the
    // encoder has now been called twice.
    EXPECT_NE(cache.render("grid", newBook(), 24), nullptr);
    EXPECT_EQ(encoder.calls, 2);
}

TEST(TemplateCache, CopyrightKeepsTheYearOfItsFirstDrawing) {
    FakeEncoder encoder;
    int year = 2026;
    int clockCalls = 0;
    // The clock counts its calls to show when the year is read.
    TemplateCache cache(
        [&] {
            ++clockCalls;
            return year;
        },
        encoder.fn());
    Book book = newBook();
    book.title = "Moon";
    const ImageRef drawn2026 = cache.render("copyright", book, 24);
    year = 2027;  // the run goes on into a new year
    // The year is not in the key, so the 2026 page stays cached after the year changes.
    EXPECT_EQ(cache.render("copyright", book, 24), drawn2026);
    Book renamed = book;
    renamed.title = "Sun";
    // A new title makes a new key, so this page is drawn with the 2027 year.
    const ImageRef drawn2027 = cache.render("copyright", renamed, 24);
    EXPECT_NE(drawn2027, drawn2026);
    EXPECT_EQ(cache.render("copyright", book, 24), drawn2026);
    // One read per drawing and none on cache hits: the first drawing and the renamed one.
    EXPECT_EQ(clockCalls, 2);
}

TEST(TemplateCache, RealRenderingIsAJpegOfThePageAtQuality95) {
    // No encoder is given, so the cache uses its real JPEG encoder.
    TemplateCache cache(year2026);
    const ImageRef page = cache.render("blank", bookOf("6x9", true), 24);
    ASSERT_TRUE(testing::isJpegData(page->bytes));
    const auto decoded = testing::decodeRgb(page->bytes);
    // 6x9 with bleed: 6.125 × 300 = 1837.5, rounded to 1838, and 9.25 × 300 = 2775.
    EXPECT_EQ(decoded.w, 1838);
    EXPECT_EQ(decoded.h, 2775);
    EXPECT_EQ(page->pxW, 1838);
    EXPECT_EQ(page->pxH, 2775);
    EXPECT_EQ(decoded.at(900, 1400), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(testing::firstQuantiser(page->bytes), 2);  // 16 at quality 50, scaled to 95
}

// Real pixels of a rendered page.
class RenderedPage : public ::testing::Test {
protected:
    // Draws at the template's raster size with real pixels, at 24 pages unless a count is given.
    static Raster draw(std::string_view kind, const Book& book, int count = 24) {
        const RasterSize size = templateRasterSize(book);
        RasterSurface s(size.w, size.h);
        drawTemplate(s, kind, book, count, year2026);
        // Moves the pixels out of the surface, which is destroyed when the function returns.
        return std::move(s.raster());
    }
    // Only the green channel is tested. It catches the grey rules and dark text used by these
    // kinds, with 200 as the cut-off.
    static bool dark(const Raster& r, int x, int y) { return r.pixel(x, y).g < 200; }
};

TEST_F(RenderedPage, LinedRowsAreDarkAndTheGapsWhite) {
    const Raster r = draw("lined", bookOf("8.5x11", false));
    // The first line at y 178.125, 2 px wide, covers rows 177 (7/8), 178 and 179 (1/8).
    EXPECT_EQ(r.pixel(1000, 178), (Rgb{0x8a, 0x8a, 0x8a}));
    EXPECT_TRUE(dark(r, 1000, 177));
    EXPECT_GT(r.pixel(1000, 179).g, 230);
    EXPECT_LT(r.pixel(1000, 179).g, 255);
    EXPECT_EQ(r.pixel(1000, 176), (Rgb{255, 255, 255}));
    // Row 230 lies in the gap between the first line and the next one at 281.25.
    EXPECT_EQ(r.pixel(1000, 230), (Rgb{255, 255, 255}));
    // Lines run from the frame's left edge at 112.5 to its right edge at 2437.5.
    EXPECT_EQ(r.pixel(100, 178), (Rgb{255, 255, 255}));
    EXPECT_EQ(r.pixel(113, 178), (Rgb{0x8a, 0x8a, 0x8a}));
    // x 2480 lies past the frame's right edge at 2437.5.
    EXPECT_EQ(r.pixel(2480, 178), (Rgb{255, 255, 255}));
}

TEST_F(RenderedPage, TitleInkSitsOnItsBaselineCentredOnTheFrame) {
    Book book = bookOf("8.5x11", false);
    book.title = "HELLO";
    const Raster r = draw("title", book);
    // 75 + 0.36 × 3150 is 1209, and the cast truncates it.
    const int baseline = static_cast<int>(75 + 0.36 * 3150);  // 1209
    int minX = r.width(), maxX = -1, minY = r.height(), maxY = -1;
    // The scan covers the whole raster, so any stray ink would widen the box and fail the centring
    // checks.
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            if (dark(r, x, y)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0) << "no ink";
    // Capitals stand on the baseline and rise about three quarters of the 165 px size.
    EXPECT_NEAR(maxY, baseline, 2);
    EXPECT_NEAR(baseline - minY, 0.73 * 165, 12);
    EXPECT_NEAR((minX + maxX) / 2.0, 1275, 4);
}

// The ink of every kind, drawn with real pixels, lies inside the safe areas of a right-hand and a
// left-hand page alike, for every trim, gutter band and bleed. Lines and dots are centred on the
// frame's edges, so their ink may reach a dot's radius (4 px) beyond them; a pixel counts as ink
// when it is darker than a faint anti-aliased trace (a channel below 250).
TEST_F(RenderedPage, InkLiesInsideBothSidesSafeAreas) {
    constexpr double reach = 4;
    // 4 trims × 2 bleed settings × 5 counts × every kind are drawn. The counts span each gutter
    // band used above.
    for (const char* trim : {"5x8", "6x9", "8.5x11", "a4"})
        for (const bool bleed : {false, true})
            for (const int count : {24, 150, 151, 500, 701})
                for (const PageTemplate& kind : pageTemplates()) {
                    SCOPED_TRACE(std::string(trim) + (bleed ? " bleed " : " ") + std::to_string(count) + " " +
                                 std::string(kind.kind));
                    Book book = bookOf(trim, bleed);
                    // Long title, subtitle and author force wrapping and shrinking, so the widest
                    // text each kind can draw is tested.
                    book.title = "Supercalifragilisticexpialidocious Nightingales";
                    book.subtitle = "An extraordinarily comprehensive colouring compendium";
                    book.author = "Maximiliana Wolkenstein-Hohenberger-Featherstonehaugh";
                    const Raster r = draw(kind.kind, book, count);
                    int minX = r.width(), maxX = -1, minY = r.height(), maxY = -1;
                    for (int y = 0; y < r.height(); ++y) {
                        const std::uint8_t* row = r.row(y);
                        for (int x = 0; x < r.width(); ++x)
                            if (std::min({row[3 * x], row[3 * x + 1], row[3 * x + 2]}) < 250) {
                                minX = std::min(minX, x);
                                maxX = std::max(maxX, x);
                                minY = std::min(minY, y);
                                maxY = std::max(maxY, y);
                            }
                    }
                    // The blank kind must leave no ink at all.
                    if (kind.kind == "blank") {
                        EXPECT_LT(maxX, 0);
                        continue;
                    }
                    ASSERT_GE(maxX, 0) << "no ink";
                    const double pageH = pdfPageSize(book).h;
                    for (const PageSide side : {PageSide::right, PageSide::left}) {
                        // The safe area is in inches, with y measured up from the page's bottom
                        // edge, so it is flipped into raster rows with pageH.
                        const Rect safe = safeArea(book, count, side);
                        EXPECT_GE(minX, std::floor(safe.x * printDpi - reach)) << pageSideName(side);
                        // maxX + 1 is the right edge of the last inked pixel. floor and ceil allow
                        // for the part-covered pixels at the edges.
                        EXPECT_LE(maxX + 1, std::ceil((safe.x + safe.w) * printDpi + reach)) << pageSideName(side);
                        EXPECT_GE(minY, std::floor((pageH - safe.y - safe.h) * printDpi - reach));
                        EXPECT_LE(maxY + 1, std::ceil((pageH - safe.y) * printDpi + reach));
                    }
                }
}

}  // namespace
}  // namespace pelmora
