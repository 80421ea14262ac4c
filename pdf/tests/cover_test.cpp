// The cover PDF: its worked figures, the spine band and its text, the art clipped to its panels,
// one embed per asset.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "pdf/cover.h"
#include "pdf/tests/builder_fixtures.h"

namespace pelmora {
namespace {

using testing::ReadPdf;

testing::PageContent coverPage(const Book& book, const CoverExportOptions& options = {}) {
    ReadPdf pdf(testing::checkedBytes(buildCoverPdf(book, options)));
    auto pages = pdf.pages();
    EXPECT_EQ(pages.size(), 1u);
    return pages.at(0);
}

// Trim 8.5x11, white paper, black-and-white ink: panels of 621 × 810 pt.
TEST(CoverPdf, WorkedFigures) {
    struct Row {
        int pages;
        double pageW;
        double bandX, bandW;
        double frontX;
        double textSize;
        double baselineX;
    };
    for (const Row& row : {Row{79, 1254.809376, 621, 12.809376, 633.809376, 3.0475008, 626.33806272},
                           Row{100, 1258.2144, 621, 16.2144, 637.2144, 5.77152, 627.087168},
                           Row{300, 1290.6432, 621, 48.6432, 669.6432, 21.6, 637.7616}}) {
        SCOPED_TRACE(row.pages);
        Book book = testing::bookOfEmptyPages(row.pages);
        book.cover.spineText = "HI";
        book.cover.front = testing::jpegAsset(690, 900);  // the panel's proportions: fills it exactly
        const auto page = coverPage(book);
        EXPECT_NEAR(page.width, row.pageW, 1e-9);
        EXPECT_EQ(page.height, 810);
        ASSERT_EQ(page.rects.size(), 1u);
        EXPECT_NEAR(page.rects[0].x, row.bandX, 1e-9);
        EXPECT_EQ(page.rects[0].y, 0);
        EXPECT_NEAR(page.rects[0].w, row.bandW, 1e-9);
        EXPECT_EQ(page.rects[0].h, 810);
        ASSERT_EQ(page.images.size(), 1u);
        EXPECT_NEAR(page.images[0].matrix.e, row.frontX, 1e-9);
        EXPECT_NEAR(page.images[0].matrix.a, 621, 1e-9);
        ASSERT_EQ(page.texts.size(), 1u);
        EXPECT_NEAR(page.texts[0].size, row.textSize, 1e-9);
        EXPECT_NEAR(page.texts[0].matrix.e, row.baselineX, 1e-9);
        EXPECT_NEAR(page.texts[0].matrix.f, 405 + row.textSize / 2, 1e-9);  // "HI" is 1.0 × the size wide
        EXPECT_EQ(page.order, (std::vector<std::string>{"rect", "image", "text"}));
    }
}

TEST(CoverPdf, SpineTextRunsTopToBottomFromItsBaselineStart) {
    Book book = testing::bookOfEmptyPages(100);
    book.cover.spineText = "HI";
    book.cover.spineTextColor = "#ff8000";
    const auto page = coverPage(book);
    ASSERT_EQ(page.texts.size(), 1u);
    const testing::ShownText& text = page.texts[0];
    EXPECT_EQ(text.bytes, "HI");
    EXPECT_NEAR(text.matrix.e, 627.087168, 1e-9);
    EXPECT_NEAR(text.matrix.f, 407.88576, 1e-9);
    // Rotated by -90°: the baseline runs downwards and the letters' tops face the front panel.
    EXPECT_EQ(text.matrix.a, 0);
    EXPECT_EQ(text.matrix.b, -1);
    EXPECT_EQ(text.matrix.c, 1);
    EXPECT_EQ(text.matrix.d, 0);
    EXPECT_EQ(text.r, 1);
    EXPECT_EQ(text.g, 128.0 / 255);
    EXPECT_EQ(text.b, 0);
}

TEST(CoverPdf, SpineTextOnlyWhenNotEmptyFromSeventyNinePages) {
    struct Case {
        int pages;
        const char* text;
        bool drawn;
    };
    for (const Case& c : {Case{78, "Owls", false}, {79, "Owls", true}, {100, "", false}, {100, "   ", true}}) {
        SCOPED_TRACE(std::to_string(c.pages) + " '" + c.text + "'");
        Book book = testing::bookOfEmptyPages(c.pages);
        book.cover.spineText = c.text;
        EXPECT_EQ(coverPage(book).texts.size(), c.drawn ? 1u : 0u);
    }
}

TEST(CoverPdf, BookWithoutPagesHasAZeroWidthSpine) {
    Book book = newBook();
    book.cover.spineText = "Owls";
    const auto page = coverPage(book);
    EXPECT_EQ(page.width, 1242);  // 2 × (8.5 + 0.125) in
    ASSERT_EQ(page.rects.size(), 1u);
    EXPECT_EQ(page.rects[0].x, 621);
    EXPECT_EQ(page.rects[0].w, 0);
    EXPECT_TRUE(page.texts.empty());
    EXPECT_TRUE(page.images.empty());  // no art: both panels stay white
}

TEST(CoverPdf, ArtCoversItsPanelClippedToItAndIsReducedToWhatThePanelNeeds) {
    struct Case {
        int backPx;
        bool resampled;
    };
    for (const Case& c : {Case{6000, true}, Case{3000, false}}) {
        SCOPED_TRACE(c.backPx);
        Book book = testing::bookOfEmptyPages(100);
        book.cover.back = testing::jpegAsset(c.backPx, c.backPx, "back");
        book.cover.front = testing::jpegAsset(5175, 6750, "front");
        testing::RecordingResample resample;
        ReadPdf pdf(testing::checkedBytes(buildCoverPdf(book, {resample.operation()})));
        const auto page = pdf.pages().at(0);
        std::vector<std::pair<int, int>> want;
        if (c.resampled) want.emplace_back(3375, 3375);
        want.emplace_back(2588, 3375);
        EXPECT_EQ(resample.calls, want);
        ASSERT_EQ(page.images.size(), 2u);
        // The square back art is 810 pt wide and would reach 94.5 pt past both sides of its panel:
        // off the page on the left, over the band and 78.2856 pt of the front panel on the right. It
        // is clipped to its panel, which ends where the band starts.
        const auto& back = page.images[0].matrix;
        EXPECT_NEAR(back.e, -94.5, 1e-9);
        EXPECT_NEAR(back.f, 0, 1e-9);
        EXPECT_NEAR(back.a, 810, 1e-9);
        EXPECT_NEAR(back.d, 810, 1e-9);
        EXPECT_NEAR(back.e + back.a - 637.2144, 78.2856, 1e-9);
        ASSERT_TRUE(page.images[0].clip.has_value());
        EXPECT_EQ(page.images[0].clip->x, 0);
        EXPECT_EQ(page.images[0].clip->y, 0);
        EXPECT_NEAR(page.images[0].clip->w, 621, 1e-9);
        EXPECT_EQ(page.images[0].clip->h, 810);
        // The front art of 2588 × 3375 px is drawn 621.12 × 810, centred on its panel.
        const auto& front = page.images[1].matrix;
        EXPECT_NEAR(front.a, 621.12, 1e-9);
        EXPECT_NEAR(front.e, 637.2144 - 0.06, 1e-9);
        ASSERT_TRUE(page.images[1].clip.has_value());
        EXPECT_NEAR(page.images[1].clip->x, 637.2144, 1e-9);
        EXPECT_NEAR(page.images[1].clip->x + page.images[1].clip->w, 1258.2144, 1e-9);
        EXPECT_EQ(page.images[1].clip->h, 810);
        auto images = pdf.imageObjects();
        EXPECT_EQ(images.at(page.images[0].objectId).getDict().getKey("/Width").getIntValue(),
                  c.resampled ? 3375 : 3000);
        EXPECT_EQ(page.order, (std::vector<std::string>{"rect", "image", "image"}));  // band, back, front
    }
}

// Rendered at 150 dpi, with art wider or taller than its panel on both sides: the band shows in
// the spine colour across its whole width, the back art ends at spineX and the front art starts
// at spineX + spine.
TEST(CoverPdf, RenderedSpineBandPrintsWholeBetweenClippedArt) {
    struct Case {
        int w, h;
    };
    for (const Case& c : {Case{2625, 3375}, Case{3375, 3375}, Case{2588, 4000}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Book book = testing::bookOfEmptyPages(100);  // spine 16.2144 pt from 621 pt
        book.cover.spineColor = "#ff0000";
        book.cover.back = testing::jpegAsset(c.w, c.h, "back");
        book.cover.front = testing::jpegAsset(c.w, c.h, "front");
        const testing::Rendering r = testing::renderPage(testing::checkedBytes(buildCoverPdf(book)), 1, 150);
        const double px = 150.0 / 72;
        const int spineFrom = static_cast<int>(std::ceil(621 * px)), spineTo = static_cast<int>(637.2144 * px) - 1;
        for (int y = 0; y < r.h; y += 7) {
            for (int x = spineFrom; x <= spineTo; ++x)
                ASSERT_EQ(r.at(x, y), (std::array<int, 3>{255, 0, 0})) << x << "," << y;
            // Grey art on either side, right up to the band.
            EXPECT_LT(r.at(spineFrom - 2, y)[0], 160) << y;
            EXPECT_LT(r.at(spineTo + 2, y)[0], 160) << y;
        }
    }
}

TEST(CoverPdf, OneAssetOnBothPanelsIsEmbeddedOnce) {
    Book book = testing::bookOfEmptyPages(30);
    book.cover.back = book.cover.front = testing::jpegAsset(690, 900);
    ReadPdf pdf(testing::checkedBytes(buildCoverPdf(book)));
    const auto page = pdf.pages().at(0);
    ASSERT_EQ(page.images.size(), 2u);
    EXPECT_EQ(page.images[0].objectId, page.images[1].objectId);
    EXPECT_EQ(pdf.imageObjects().size(), 1u);
}

TEST(CoverPdf, InfoHasTitleWithCoverAndProducerOnly) {
    struct Case {
        const char* title;
        const char* want;
    };
    for (const Case& c : {Case{"", "Untitled \xE2\x80\x94 cover"},
                          {" Owls ", " Owls  \xE2\x80\x94 cover"},
                          {"Eule \xC3\xBC \xF0\x9F\xA6\x89", "Eule \xC3\xBC \xF0\x9F\xA6\x89 \xE2\x80\x94 cover"}}) {
        Book book = newBook();
        book.title = c.title;
        book.author = "Ann";
        ReadPdf pdf(testing::checkedBytes(buildCoverPdf(book)));
        EXPECT_EQ(pdf.info("/Title"), c.want);
        EXPECT_EQ(pdf.info("/Producer"), "Pelmora");
        EXPECT_EQ(pdf.info("/Author"), std::nullopt);
        EXPECT_EQ(pdf.info("/Creator"), std::nullopt);
    }
}

TEST(CoverPdf, SpineTextOutsideWinAnsiFailsTheBuild) {
    Book book = testing::bookOfEmptyPages(100);
    book.cover.spineText = "Tavuk\xC3\xA7u \xC4\x9F";
    try {
        buildCoverPdf(book);
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Helvetica-Bold cannot show \"\xC4\x9F\" (U+011F): WinAnsiEncoding has no code for it");
    }
}

TEST(CoverPdf, BandColorFallsBackToDarkGrey) {
    Book book = testing::bookOfEmptyPages(100);
    book.cover.spineColor = "#fff";
    const auto page = coverPage(book);
    ASSERT_EQ(page.rects.size(), 1u);
    EXPECT_EQ(page.rects[0].r, 34.0 / 255);
    EXPECT_EQ(page.rects[0].g, 34.0 / 255);
    EXPECT_EQ(page.rects[0].b, 34.0 / 255);
}

}  // namespace
}  // namespace pelmora
