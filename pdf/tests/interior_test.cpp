// The interior PDF: pages, boxes, placement and resampling in both modes, read back with qpdf
// and rendered with pdftoppm.
#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>

#include "artwork/templates.h"
#include "book/geometry.h"
#include "pdf/interior.h"
#include "pdf/tests/builder_fixtures.h"

namespace pelmora {
namespace {

using testing::Bytes;
using testing::ReadPdf;

// A drawn image's lower-left corner and size in points, as its placement matrix gives them.
struct Drawn {
    double x, y, w, h;
};

// Reads the placement from the image matrix; b and c must be zero (no rotation or skew), so a and
// d are the drawn width and height and e and f the corner.
Drawn drawnOf(const testing::DrawnImage& image) {
    EXPECT_EQ(image.matrix.b, 0);
    EXPECT_EQ(image.matrix.c, 0);
    return {image.matrix.e, image.matrix.f, image.matrix.a, image.matrix.d};
}

// Compares all four figures within one tolerance: 0.005 where the wanted figures are rounded to
// two decimals, 1e-9 where they are exact.
void expectDrawn(const testing::DrawnImage& image, Drawn want, double tolerance) {
    const Drawn got = drawnOf(image);
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.w, want.w, tolerance);
    EXPECT_NEAR(got.h, want.h, tolerance);
}

// Trim 8.5x11, 100 printed pages: gutter 0.375 in, outside margin 0.25 in without bleed.
TEST(InteriorPdf, WorkedFigures) {
    // One page's expectation: the art box and the drawn rectangle in points, the art's own pixels,
    // and the size the resample must be asked for when resampled is true.
    struct Row {
        const char* mode;
        bool bleed;
        PageSide side;
        double pageW, pageH;
        Drawn box;
        int pxW, pxH;
        bool resampled;
        int targetW, targetH;
        Drawn drawn;
    };
    const PageSide right = PageSide::right, left = PageSide::left;
    // First row traced: scale = min(567/2550, 756/3300) = 0.22235, so the width needs 567 pt =
    // 7.875 in = 2362.5 px at 300 px per inch, rounded up to 2363, and 2550 is more than 5 % over
    // that; the 2363 × 3057 copy is then contained in the box at 567 × 733.52, at y = 18 + 11.24.
    const std::vector<Row> rows = {
        {"kdp", false, right, 612, 792, {27, 18, 567, 756}, 2550, 3300, true, 2363, 3057, {27, 29.24, 567, 733.52}},
        {"kdp", false, left, 612, 792, {18, 18, 567, 756}, 2550, 3300, true, 2363, 3057, {18, 29.24, 567, 733.52}},
        {"kdp", false, right, 612, 792, {27, 18, 567, 756}, 3000, 3000, true, 2363, 2363, {27, 112.5, 567, 567}},
        // With bleed the art is contained in the whole page: bleed-size art runs to its edges (but for
        // 0.08 pt at the top and bottom, as 2588 px is 8.627 in at printDpi), trim-size art reaches
        // past every trim edge.
        {"kdp", true, right, 621, 810, {0, 0, 621, 810}, 2588, 3375, false, 0, 0, {0, 0.08, 621, 809.84}},
        {"kdp", true, left, 621, 810, {0, 0, 621, 810}, 2588, 3375, false, 0, 0, {0, 0.08, 621, 809.84}},
        {"kdp", true, left, 621, 810, {0, 0, 621, 810}, 2550, 3300, false, 0, 0, {0, 3.18, 621, 803.65}},
        {"kdp", true, right, 621, 810, {0, 0, 621, 810}, 5176, 6750, true, 2588, 3374, {0, 0.20, 621, 809.60}},
        {"digital", false, right, 612, 792, {0, 0, 612, 792}, 2550, 3300, false, 0, 0, {0, 0, 612, 792}},
        {"digital", true, left, 612, 792, {0, 0, 612, 792}, 2550, 3300, false, 0, 0, {0, 0, 612, 792}},
        {"digital", false, right, 612, 792, {0, 0, 612, 792}, 5100, 6600, true, 2550, 3300, {0, 0, 612, 792}},
    };
    // The 5176 × 6750 bleed row: the width decides the scale (621/5176 < 810/6750), giving 2588 px
    // across and 809.85 pt = 3374.4 px high, rounded to 3374; the reduced copy is drawn 809.60
    // high, 0.20 pt above the bottom.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.mode) + (row.bleed ? " bleed " : " ") + std::string(pageSideName(row.side)) + " " +
                     std::to_string(row.pxW) + "x" + std::to_string(row.pxH));
        Book book = testing::bookOfEmptyPages(100);
        book.bleed = row.bleed;
        // Position 0 of the printed sequence is a right-hand page and position 1 a left-hand one;
        // the other 99 pages stay blank.
        const std::size_t position = row.side == right ? 0 : 1;
        book.pages[position] = testing::imagePage(testing::jpegAsset(row.pxW, row.pxH));
        // The margins in the figures hold for 100 printed pages, so the count is checked before
        // they are.
        ASSERT_EQ(printPageCount(book), 100);

        // Rederives imagePageBox's "kdp" rule from the geometry functions: the whole bleed page
        // with bleed, else the safe area of the page's side.
        if (std::string(row.mode) == "kdp") {
            const PageSize page = pdfPageSize(book);
            const Rect box = book.bleed ? Rect{0, 0, page.w, page.h} : safeArea(book, 100, row.side);
            EXPECT_NEAR(inchesToPoints(box.x), row.box.x, 1e-9);
            EXPECT_NEAR(inchesToPoints(box.y), row.box.y, 1e-9);
            EXPECT_NEAR(inchesToPoints(box.w), row.box.w, 1e-9);
            EXPECT_NEAR(inchesToPoints(box.h), row.box.h, 1e-9);
        }

        testing::RecordingResample resample;
        // Options in order: the mode, the recording resample, no progress callback.
        ReadPdf pdf(testing::checkedBytes(buildInteriorPdf(book, {row.mode, resample.operation(), {}})));
        auto pages = pdf.pages();
        // Every printed entry gets a page, the blank ones too.
        ASSERT_EQ(pages.size(), 100u);
        EXPECT_EQ(pages[position].width, row.pageW);
        EXPECT_EQ(pages[position].height, row.pageH);
        ASSERT_EQ(pages[position].images.size(), 1u);
        expectDrawn(pages[position].images[0], row.drawn, 0.005);

        // The embedded object's own /Width and /Height show whether the resampled copy or the
        // original pixels were written.
        QPDFObjectHandle embedded = pdf.imageObjects().at(pages[position].images[0].objectId);
        const auto embeddedW = embedded.getDict().getKey("/Width").getIntValue();
        const auto embeddedH = embedded.getDict().getKey("/Height").getIntValue();
        if (row.resampled) {
            EXPECT_EQ(resample.calls, (std::vector<std::pair<int, int>>{{row.targetW, row.targetH}}));
            EXPECT_EQ(embeddedW, row.targetW);
            EXPECT_EQ(embeddedH, row.targetH);
        } else {
            EXPECT_TRUE(resample.calls.empty());
            EXPECT_EQ(embeddedW, row.pxW);
            EXPECT_EQ(embeddedH, row.pxH);
        }
    }
}

// Real bleed as a reader renders it (72 dpi: one pixel a point): art of the bleed size leaves no
// white row or column at any edge of the page, art of the trim size covers the whole trim box of
// either side.
TEST(InteriorPdf, BleedArtRunsToThePageEdgesWhenRendered) {
    // The rectangle that must be dark, by its four edges; rendering rows are taken as 809 minus
    // bottom and top, so bottom 0 is row 809 and top 809 is row 0.
    struct Case {
        int pxW, pxH;
        PageSide side;
        int left, bottom, right, top;  // the pixels that must be dark, from the page's top-left corner
    };
    // Trim-size art on a bleed page is contained at 621 × 803.65 pt from y 3.18, so it reaches
    // over the whole trim box, 612 × 792 pt starting 9 pt up and, on a left-hand page, 9 pt in.
    const Case cases[] = {
        {2588, 3375, PageSide::right, 0, 0, 620, 809},
        {2588, 3375, PageSide::left, 0, 0, 620, 809},
        {2550, 3300, PageSide::right, 0, 9, 611, 800},  // the trim box: x 0 to 612, y 9 to 801
        {2550, 3300, PageSide::left, 9, 9, 620, 800},   // x 9 to 621
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pxW) + (c.side == PageSide::right ? " right" : " left"));
        // One page puts the art on a right-hand page, two on a left-hand one; the art is always on
        // the last page.
        Book book = testing::bookOfEmptyPages(c.side == PageSide::right ? 1 : 2);
        book.bleed = true;
        book.pages.back() = testing::imagePage(testing::jpegAsset(c.pxW, c.pxH));
        const Bytes bytes = testing::checkedBytes(buildInteriorPdf(book, {"kdp", {}, {}}));
        const testing::Rendering r = testing::renderPage(bytes, static_cast<int>(book.pages.size()), 72);
        ASSERT_EQ(r.w, 621);
        ASSERT_EQ(r.h, 810);
        // A green channel below 200 counts as art rather than white paper.
        const auto dark = [&](int x, int y) { return r.at(x, y)[1] < 200; };
        // Only the outline of the rectangle is sampled: its top and bottom rows, then its left and
        // right columns.
        for (int x = c.left; x <= c.right; ++x) {
            EXPECT_TRUE(dark(x, 809 - c.top)) << "top, x " << x;
            EXPECT_TRUE(dark(x, 809 - c.bottom)) << "bottom, x " << x;
        }
        for (int y = 809 - c.top; y <= 809 - c.bottom; ++y) {
            EXPECT_TRUE(dark(c.left, y)) << "left, y " << y;
            EXPECT_TRUE(dark(c.right, y)) << "right, y " << y;
        }
    }
}

TEST(InteriorPdf, PrintedSequenceWithBlanksGivesOnePagePerEntryAndProgress) {
    Book book = newBook();
    book.blankAfterEach = true;
    book.pages = {testing::imagePage(testing::jpegAsset(2550, 3300, "A"), "a"), testing::templatePage("lined"),
                  testing::imagePage(testing::jpegAsset(1275, 1650, "B"), "b")};
    // Progress arrives once per entry, blanks included, each time with the full total of 5.
    std::vector<std::pair<int, int>> progress;
    ReadPdf pdf(testing::checkedBytes(
        buildInteriorPdf(book, {"kdp", {}, [&](int done, int total) { progress.emplace_back(done, total); }})));
    auto pages = pdf.pages();
    ASSERT_EQ(pages.size(), 5u);
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
    // A on a right-hand page (gutter on the left), a blank, the lined page over the whole page, B on
    // a left-hand page (gutter on the right), a blank.
    ASSERT_EQ(pages[0].images.size(), 1u);
    // 27 pt is the 0.375 in gutter at a right-hand page's left; on the left-hand page at index 3
    // the art starts at the 0.25 in outside margin, 18 pt.
    EXPECT_NEAR(drawnOf(pages[0].images[0]).x, 27, 1e-9);
    EXPECT_TRUE(pages[1].images.empty());
    ASSERT_EQ(pages[2].images.size(), 1u);
    // A template covers the whole 612 × 792 page, not the safe area.
    expectDrawn(pages[2].images[0], {0, 0, 612, 792}, 1e-9);
    ASSERT_EQ(pages[3].images.size(), 1u);
    EXPECT_NEAR(drawnOf(pages[3].images[0]).x, 18, 1e-9);
    EXPECT_TRUE(pages[4].images.empty());
    // Without bleed each page carries a MediaBox and no other page box.
    for (const auto& page : pages) EXPECT_EQ(page.boxes, std::vector<std::string>{"/MediaBox"});
}

// Two image pages share one asset and ten grid pages share one template rendering, so twelve pages
// draw just two image objects.
TEST(InteriorPdf, EachAssetIsEmbeddedOnceAndDrawnOnEveryPage) {
    Book book = newBook();
    ImageRef art = testing::jpegAsset(2550, 3300);
    book.pages = {testing::imagePage(art, "a"), testing::imagePage(art, "a-copy")};
    for (int i = 0; i < 10; ++i) book.pages.push_back(testing::templatePage("grid", "g" + std::to_string(i)));
    testing::RecordingResample resample;
    ReadPdf pdf(testing::checkedBytes(buildInteriorPdf(book, {"kdp", resample.operation(), {}})));
    // The cache is looked up before resampling, so the second page of the shared asset neither
    // resamples nor embeds again.
    EXPECT_EQ(resample.calls.size(), 1u);  // the shared image is reduced once
    EXPECT_EQ(pdf.imageObjects().size(), 2u);
    auto pages = pdf.pages();
    ASSERT_EQ(pages.size(), 12u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        ASSERT_EQ(pages[i].images.size(), 1u) << i;
        // Pages 0 and 1 use page 0's object, pages 2 to 11 use page 2's.
        EXPECT_EQ(pages[i].images[0].objectId, pages[i < 2 ? 0 : 2].images[0].objectId) << i;
    }
    EXPECT_NE(pages[0].images[0].objectId, pages[2].images[0].objectId);
}

// The 5 % rule is strict: an "8.5x11" digital page needs 2550 px across.
TEST(InteriorPdf, ResamplesOnlyWhenMoreThanFivePercentTooWideAndOnlyWhenAsked) {
    struct Case {
        int pxW, pxH;
        bool withResample;
        bool resampled;
    };
    // A digital 612 × 792 page needs 2550 px across, so 5 % more is 2677.5: 2677 stays, 2678 is
    // reduced; for 2678 × 3466 the height gives the smaller scale, 792/3466, yet rounding still
    // gives 2550 × 3300.
    for (const Case& c :
         {Case{2677, 3464, true, false}, Case{2678, 3466, true, true}, Case{5100, 6600, false, false}}) {
        SCOPED_TRACE(std::to_string(c.pxW) + (c.withResample ? " with resample" : " without resample"));
        Book book = newBook();
        ImageRef art = testing::jpegAsset(c.pxW, c.pxH);
        book.pages = {testing::imagePage(art)};
        testing::RecordingResample resample;
        // Without a resample operation, art twice the needed size is embedded unchanged.
        ReadPdf pdf(testing::checkedBytes(
            buildInteriorPdf(book, {"digital", c.withResample ? resample.operation() : ResampleOperation{}, {}})));
        // The book has one asset, so the first image object is it.
        QPDFObjectHandle embedded = pdf.imageObjects().begin()->second;
        if (c.resampled) {
            EXPECT_EQ(resample.calls, (std::vector<std::pair<int, int>>{{2550, 3300}}));
            EXPECT_EQ(embedded.getDict().getKey("/Width").getIntValue(), 2550);
        } else {
            EXPECT_TRUE(resample.calls.empty());
            // Raw stream data is the stored bytes with no filter decoded, so equality with the
            // asset's bytes shows the JPEG was not re-encoded.
            auto raw = embedded.getRawStreamData();
            EXPECT_EQ(Bytes(raw->getBuffer(), raw->getBuffer() + raw->getSize()), art->bytes);  // byte for byte
        }
    }
}

// A template rendering covers the whole page in "kdp" mode. On a "digital" page of a bleeding book,
// the rendering (made for the bleed page) keeps its size and its trim part covers the page: on a
// right-hand page the bleed lies beyond the right edge, on a left-hand page beyond the left one.
TEST(InteriorPdf, TemplatesCoverThePageAtTheirOwnSizeAndAreNeverResampled) {
    struct Case {
        const char* mode;
        bool bleed;
        double pageW, pageH;
        Drawn right, left;
    };
    // Digital with bleed traced: the 621 × 810 rendering is drawn at minus the trim rectangle's x
    // and y, 0 and 9 pt on a right-hand page, 9 and 9 on a left-hand one, so its trim part lands
    // on the 612 × 792 page.
    for (const Case& c : {Case{"kdp", false, 612, 792, {0, 0, 612, 792}, {0, 0, 612, 792}},
                          {"kdp", true, 621, 810, {0, 0, 621, 810}, {0, 0, 621, 810}},
                          {"digital", false, 612, 792, {0, 0, 612, 792}, {0, 0, 612, 792}},
                          {"digital", true, 612, 792, {0, -9, 621, 810}, {-9, -9, 621, 810}}}) {
        SCOPED_TRACE(std::string(c.mode) + (c.bleed ? " bleed" : ""));
        Book book = newBook();
        book.bleed = c.bleed;
        // Both pages use the "dots" kind, so they share one rendering and one image object.
        book.pages = {testing::templatePage("dots", "d1"), testing::templatePage("dots", "d2")};
        testing::RecordingResample resample;
        ReadPdf pdf(testing::checkedBytes(buildInteriorPdf(book, {c.mode, resample.operation(), {}})));
        // A resample operation is given, yet template pages never reach it.
        EXPECT_TRUE(resample.calls.empty());
        auto pages = pdf.pages();
        ASSERT_EQ(pages.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {  // a left-hand page carries the same rendering
            EXPECT_EQ(pages[i].width, c.pageW);
            EXPECT_EQ(pages[i].height, c.pageH);
            ASSERT_EQ(pages[i].images.size(), 1u);
            expectDrawn(pages[i].images[0], i == 0 ? c.right : c.left, 1e-9);
        }
        // Rendered at the bleed page size whatever the mode.
        QPDFObjectHandle embedded = pdf.imageObjects().begin()->second;
        // 2588 × 3375 is the 621 × 810 pt bleed page at 300 px per inch, 2550 × 3300 the trim
        // page.
        EXPECT_EQ(embedded.getDict().getKey("/Width").getIntValue(), c.bleed ? 2588 : 2550);
        EXPECT_EQ(embedded.getDict().getKey("/Height").getIntValue(), c.bleed ? 3375 : 3300);
    }
}

TEST(InteriorPdf, InfoEntries) {
    struct Case {
        const char* title;
        const char* author;
        const char* wantTitle;
    };
    // An empty title becomes "Untitled", a blank one is kept untrimmed, and text outside Latin-1
    // comes back unchanged; a null wantTitle means the title itself.
    for (const Case& c :
         {Case{"", "", "Untitled"},
          {"   ", "Ann", "   "},
          {"Ko\xC5\x9F \xE2\x80\x94 Bir Boyama Kitab\xC4\xB1 \xF0\x9F\x90\xA2", "\xC3\x89lodie", nullptr}}) {
        SCOPED_TRACE(c.title);
        Book book = testing::bookOfEmptyPages(1);
        book.title = c.title;
        book.author = c.author;
        // Default options: an empty mode, so "digital", no resample and no progress.
        ReadPdf pdf(testing::checkedBytes(buildInteriorPdf(book, {})));
        EXPECT_EQ(pdf.info("/Title"), c.wantTitle ? c.wantTitle : c.title);
        // An empty author writes no /Author entry at all.
        EXPECT_EQ(pdf.info("/Author"), *c.author ? std::optional<std::string>(c.author) : std::nullopt);
        EXPECT_EQ(pdf.info("/Producer"), "Pelmora");
        EXPECT_EQ(pdf.info("/Creator"), "Pelmora");
    }
}

TEST(InteriorPdf, PngArtIsEmbeddedLosslessly) {
    Bytes samples;
    // Colour type 6 at 8 bits is RGBA, four bytes a pixel; i * 7 wraps modulo 256, so alpha varies
    // and the file needs a soft mask.
    for (int i = 0; i < 40 * 30 * 4; ++i) samples.push_back(static_cast<std::uint8_t>(i * 7));
    Book book = newBook();
    book.pages = {testing::imagePage(testing::assetOf(testing::makePng(40, 30, 6, 8, samples), "image/png", 40, 30))};
    ReadPdf pdf(testing::checkedBytes(buildInteriorPdf(book, {"digital", {}, {}})));
    auto pages = pdf.pages();
    ASSERT_EQ(pages[0].images.size(), 1u);
    QPDFObjectHandle embedded = pdf.imageObjects().at(pages[0].images[0].objectId);
    // PNG art keeps its colour in a Flate stream and its alpha in a separate /SMask image.
    EXPECT_EQ(embedded.getDict().getKey("/Filter").getName(), "/FlateDecode");
    EXPECT_TRUE(embedded.getDict().getKey("/SMask").isStream());
    // 40 × 30 px scaled by min(612/40, 792/30) = 15.3 is 612 × 459 pt, centred at (792 − 459) / 2
    // = 166.5 pt up.
    expectDrawn(pages[0].images[0], {0, 166.5, 612, 459}, 1e-9);  // 40 × 30 contained in 612 × 792
}

TEST(InteriorPdf, FirstErrorEndsTheBuild) {
    struct Case {
        const char* name;
        ImageAsset failing;
        bool throughResample;
        const char* message;
    };
    // JPEG bytes labelled PNG fail the PNG path; GIF bytes labelled JPEG fail the JPEG path.
    ImageAsset notPng = *testing::jpegAsset(100, 100);
    notPng.mime = "image/png";
    ImageAsset notJpeg = *testing::assetOf(Bytes{'G', 'I', 'F', '8', '9', 'a'}, "image/jpeg", 100, 100);
    // Far larger than a kdp page's safe area needs, so the resample is called and throws.
    ImageAsset big = *testing::jpegAsset(6000, 7000);
    for (const Case& c : {Case{"png mime on JPEG bytes", notPng, false, "not a PNG image: no PNG signature"},
                          Case{"no JPEG", notJpeg, false, "not a JPEG image: no start-of-image marker"},
                          Case{"resample fails", big, true, "encode failed"}}) {
        SCOPED_TRACE(c.name);
        Book book = testing::bookOfEmptyPages(2);
        // The failing page becomes entry 1 of three, between two blank entries.
        book.pages.insert(book.pages.begin() + 1, testing::imagePage(std::make_shared<ImageAsset>(c.failing)));
        std::vector<int> done;
        InteriorExportOptions options{"kdp", {}, [&](int d, int) { done.push_back(d); }};
        // Only the last case sets a resample; the first two fail while embedding.
        if (c.throughResample)
            options.resample = [](const ImageAsset&, int, int) -> ImageRef {
                throw std::runtime_error("encode failed");
            };
        try {
            buildInteriorPdf(book, options);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(done, std::vector<int>{1});  // only the entry before the failing one
    }
}

// The build in steps of any size, a step past the end and an empty step among them, is the
// whole build's file; progress counts every entry once, in order, across the steps.
TEST(InteriorBuild, StepsGiveTheWholeBuildsFile) {
    Book book = newBook();
    book.blankAfterEach = true;
    ImageRef shared = testing::jpegAsset(2550, 3300, "A");
    book.pages = {testing::imagePage(shared, "a"), testing::templatePage("lined"), testing::imagePage(shared, "a-copy"),
                  testing::imagePage(testing::jpegAsset(1275, 1650, "B"), "b")};
    testing::RecordingResample whole;
    // The single-call build gives the reference file and resample count.
    const Bytes alone = buildInteriorPdf(book, {"kdp", whole.operation(), {}}).toVector();
    // Steps: all at once; repeated targets that add nothing; a zero step, and one past the end
    // held to 7.
    for (const std::vector<int>& steps : {std::vector<int>{7}, {1, 1, 3, 3, 5, 6, 7}, {0, 2, 99}}) {
        testing::RecordingResample resample;
        std::vector<int> progress;
        // Every progress call must carry the full total, whatever step it comes from.
        InteriorBuild build(book, {"kdp", resample.operation(), [&](int done, int total) {
                                       EXPECT_EQ(total, 7);
                                       progress.push_back(done);
                                   }});
        for (const int upTo : steps) build.addEntries(upTo);
        EXPECT_EQ(build.done(), 7);
        EXPECT_EQ(build.finish().toVector(), alone);
        EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
        // Equal resample counts show that assets cached in an earlier step are not reduced again.
        EXPECT_EQ(resample.calls.size(), whole.calls.size());
    }
}

TEST(InteriorBuild, FinishesOnlyOnceEveryEntryIsAdded) {
    InteriorBuild build(testing::bookOfEmptyPages(3), {"kdp", {}, {}});
    build.addEntries(2);
    // finish only throws here, and the build can still add the last entry and then finish.
    EXPECT_THROW(build.finish(), std::logic_error);
    build.addEntries(3);
    EXPECT_EQ(ReadPdf(testing::checkedBytes(build.finish())).pages().size(), 3u);
}

TEST(PageArtwork, ChoosesTheImageTheTemplateOrNothing) {
    Book book = newBook();
    ImageRef art = testing::jpegAsset(10, 10);
    Page image = testing::imagePage(art);
    image.templateKind = "lined";  // an image page shows its image even with a template set
    // An image page without an image gives nullptr.
    Page imageWithout = testing::imagePage(nullptr);
    Page lined = testing::templatePage("lined");
    Page bare = testing::templatePage("lined");
    // A template page with its kind removed gives nullptr too.
    bare.templateKind.reset();
    EXPECT_EQ(pageArtwork(image, book, 1), art);
    EXPECT_EQ(pageArtwork(imageWithout, book, 1), nullptr);
    // EXPECT_EQ compares the references themselves, so this holds because renderTemplate hands
    // back the same cached rendering for the same kind, book and count.
    EXPECT_EQ(pageArtwork(lined, book, 1), renderTemplate("lined", book, 1));
    EXPECT_EQ(pageArtwork(bare, book, 1), nullptr);
}

}  // namespace
}  // namespace pelmora
