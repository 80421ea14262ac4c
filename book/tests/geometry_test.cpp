// The print rules' worked figures: page sizes, margins, spine widths, the cover layout and the
// printed sequence.
#include <gtest/gtest.h>

#include "book/geometry.h"

namespace pelmora {
namespace {

Book bookOf(const char* trim, bool bleed, const char* paper, const char* ink) {
    Book book = newBook();
    book.trim = trim;
    book.bleed = bleed;
    book.paper = paper;
    book.ink = ink;
    return book;
}

void expectRect(const Rect& r, Rect want, const std::string& what) {
    EXPECT_DOUBLE_EQ(r.x, want.x) << what;
    EXPECT_DOUBLE_EQ(r.y, want.y) << what;
    EXPECT_DOUBLE_EQ(r.w, want.w) << what;
    EXPECT_DOUBLE_EQ(r.h, want.h) << what;
}

// The worked numbers of the print rules, one row per book.
struct Worked {
    const char* name;
    Book book;
    int count;
    // `points` is `page` at 72 points per inch: 8.5 × 11 gives 612 × 792, and 6.125 × 9.25 with
    // bleed gives 441 × 666.
    PageSize page, points;
    double gutter, outside;
    int maxPages;
    // With bleed the right page's trim sits at x 0 and the left's at x 0.125; the safe area adds
    // the gutter on the binding side and the outside margin on the other three, e.g. Book B right:
    // x 0 + 0.625, width 6 − 0.625 − 0.375 = 5.
    Rect trimRight, trimLeft, safeRight, safeLeft;
    double spine;
    // The cover width is both panels with bleed plus the spine, e.g. Book A: 2 × (8.5 + 0.125) +
    // 0.2252 = 17.4752, height 11 + 0.25, spine starting at x 8.625.
    CoverLayout cover;
    // In all three rows the zone is 2 × 1.2 at y 0.375 and x = trim width − 2.125, with or without
    // bleed: 8.5 gives 6.375, 6 gives 3.875, 5 gives 2.875.
    Rect barcode;
};

TEST(PrintGeometry, WorkedNumbers) {
    const Worked rows[] = {
        {"A",
         bookOf("8.5x11", false, "white", "bw"),
         100,
         {8.5, 11},
         {612, 792},
         0.375,
         0.25,
         828,
         {0, 0, 8.5, 11},
         {0, 0, 8.5, 11},
         {0.375, 0.25, 7.875, 10.5},
         {0.25, 0.25, 7.875, 10.5},
         0.2252,
         {17.4752, 11.25, 0.2252, 8.625},
         {6.375, 0.375, 2, 1.2}},
        {"B",
         bookOf("6x9", true, "cream", "bw"),
         320,
         {6.125, 9.25},
         {441, 666},
         0.625,
         0.375,
         776,
         {0, 0.125, 6, 9},
         {0.125, 0.125, 6, 9},
         {0.625, 0.5, 5, 8.25},
         {0.5, 0.5, 5, 8.25},
         0.8,
         {13.05, 9.25, 0.8, 6.125},
         {3.875, 0.375, 2, 1.2}},
        {"C",
         bookOf("5x8", true, "cream", "color-standard"),
         24,
         {5.125, 8.25},
         {369, 594},
         0.375,
         0.375,
         600,
         {0, 0.125, 5, 8},
         {0.125, 0.125, 5, 8},
         {0.375, 0.5, 4.25, 7.25},
         {0.5, 0.5, 4.25, 7.25},
         0.054048,
         {10.304048, 8.25, 0.054048, 5.125},
         {2.875, 0.375, 2, 1.2}},
    };
    for (const Worked& w : rows) {
        const std::string n = std::string("Book ") + w.name;
        const PageSize page = pdfPageSize(w.book);
        EXPECT_EQ(page.w, w.page.w) << n;
        EXPECT_EQ(page.h, w.page.h) << n;
        EXPECT_EQ(inchesToPoints(page.w), w.points.w) << n;
        EXPECT_EQ(inchesToPoints(page.h), w.points.h) << n;
        EXPECT_EQ(gutterFor(w.count), w.gutter) << n;
        EXPECT_EQ(outsideMargin(w.book.bleed), w.outside) << n;
        EXPECT_EQ(maxPageCount(w.book.paper, w.book.ink), w.maxPages) << n;
        expectRect(trimRect(w.book, PageSide::right), w.trimRight, n + " trim right");
        expectRect(trimRect(w.book, PageSide::left), w.trimLeft, n + " trim left");
        expectRect(safeArea(w.book, w.count, PageSide::right), w.safeRight, n + " safe right");
        expectRect(safeArea(w.book, w.count, PageSide::left), w.safeLeft, n + " safe left");
        EXPECT_DOUBLE_EQ(spineWidth(w.count, w.book.paper, w.book.ink), w.spine) << n;
        const CoverLayout c = coverLayout(w.book, w.count);
        EXPECT_DOUBLE_EQ(c.w, w.cover.w) << n;
        EXPECT_DOUBLE_EQ(c.h, w.cover.h) << n;
        EXPECT_DOUBLE_EQ(c.spine, w.cover.spine) << n;
        EXPECT_DOUBLE_EQ(c.spineX, w.cover.spineX) << n;
        expectRect(barcodeZone(w.book), w.barcode, n + " barcode");
    }
}

Page image(const char* id) { return Page{.id = id, .kind = "image", .name = id, .path = "/art/x.png"}; }
Page templ(const char* id, const char* kind) {
    return Page{.id = id, .kind = "template", .name = id, .templateKind = kind};
}

// The sequence as text: page ids, "+" for an inserted blank, each with its side. Every page's own
// side (sideOfPage, what the preview shows) must be the side of its entry.
std::vector<std::string> describe(const Book& book) {
    std::vector<std::string> out;
    const auto seq = printSequence(book);
    for (std::size_t i = 0; i < seq.size(); ++i) {
        out.push_back((seq[i].isInsertedBlank() ? std::string("+") : seq[i].page->id) + " " +
                      std::string(pageSideName(sideOfPosition(i))));
        if (!seq[i].isInsertedBlank()) {
            // The entry's pointer is turned back into an index into book.pages, so it must point
            // into this very Book's vector; sideOfPage then has to agree with the side of the
            // entry's position.
            const auto index = static_cast<std::size_t>(seq[i].page - book.pages.data());
            EXPECT_EQ(pageSideName(sideOfPage(book, index)), pageSideName(sideOfPosition(i))) << seq[i].page->id;
        }
    }
    return out;
}

// With blankAfterEach a blank follows each image page but not the template whose kind is "blank";
// five pages print as eight, and i3's blank lands last, on a left side.
TEST(PrintSequence, BlanksFollowImagePagesOnly) {
    Book book = newBook();
    book.pages = {templ("title", "title"), image("i1"), image("i2"), templ("blank", "blank"), image("i3")};
    book.blankAfterEach = true;
    EXPECT_EQ(describe(book), (std::vector<std::string>{"title right", "i1 left", "+ right", "i2 left", "+ right",
                                                        "blank left", "i3 right", "+ left"}));
    EXPECT_EQ(printPageCount(book), 8);
    book.blankAfterEach = false;
    EXPECT_EQ(describe(book),
              (std::vector<std::string>{"title right", "i1 left", "i2 right", "blank left", "i3 right"}));
    EXPECT_EQ(printPageCount(book), 5);
}

TEST(PrintSequence, EdgeCases) {
    Book book = newBook();
    book.blankAfterEach = true;
    EXPECT_TRUE(printSequence(book).empty());
    EXPECT_EQ(printPageCount(book), 0);

    // An image page read without a path (no image) still counts and still gets its blank.
    Page pathless{.id = "p", .kind = "image", .name = "lost.png"};
    // An image page with no path still counts as an image page, so it gets its blank too.
    book.pages = {templ("t", "lined"), pathless};
    EXPECT_EQ(describe(book), (std::vector<std::string>{"t right", "p left", "+ right"}));

    // Only template pages, or an unknown kind: no blank is inserted.
    book.pages = {templ("a", "lined"), templ("b", "grid"), Page{.id = "c", .kind = "sticker", .name = "c"}};
    EXPECT_EQ(printPageCount(book), 3);
}

TEST(PrintGeometry, GutterBounds) {
    // The gutter steps up by 0.125 per band, upper bounds inclusive: 150 pages keep 0.375 and 151
    // get 0.5; 0 falls in the first band and any count past 700 stays at 0.875.
    const std::pair<int, double> rows[] = {{0, 0.375},   {150, 0.375}, {151, 0.5},  {300, 0.5},   {301, 0.625},
                                           {500, 0.625}, {501, 0.75},  {700, 0.75}, {701, 0.875}, {5000, 0.875}};
    for (auto [count, gutter] : rows) EXPECT_EQ(gutterFor(count), gutter) << count;
}

TEST(PrintGeometry, SpineWidthsAndPageLimits) {
    // The per-page figures: 79 × 0.002252 = 0.177908 on white bw, 776 × 0.0025 = 1.94 on cream bw;
    // zero pages give exactly 0.
    EXPECT_DOUBLE_EQ(spineWidth(79, "white", "bw"), 0.177908);
    EXPECT_DOUBLE_EQ(spineWidth(100, "white", "bw"), 0.2252);
    EXPECT_DOUBLE_EQ(spineWidth(776, "cream", "bw"), 1.94);
    EXPECT_DOUBLE_EQ(spineWidth(100, "cream", "color-premium"), 0.2347);
    EXPECT_DOUBLE_EQ(spineWidth(100, "cream", "sepia"), 0.25);  // unknown ink: the bw row of its paper
    EXPECT_DOUBLE_EQ(spineWidth(100, "glossy", "bw"), 0.25);    // unknown paper acts as cream
    EXPECT_EQ(spineWidth(0, "white", "bw"), 0);

    // An unknown paper takes cream's 776; an unknown ink on white gets 600, not white bw's 828.
    EXPECT_EQ(maxPageCount("cream", "color-premium"), 600);
    EXPECT_EQ(maxPageCount("white", "bw"), 828);
    EXPECT_EQ(maxPageCount("cream", "bw"), 776);
    EXPECT_EQ(maxPageCount("glossy", "bw"), 776);
    EXPECT_EQ(maxPageCount("white", "sepia"), 600);
}

TEST(PrintGeometry, SidesOtherThanRightAreLeft) {
    EXPECT_EQ(pageSideFrom("right"), PageSide::right);
    EXPECT_EQ(pageSideFrom("left"), PageSide::left);
    EXPECT_EQ(pageSideFrom("Right"), PageSide::left);
    EXPECT_EQ(pageSideFrom(""), PageSide::left);

    // With bleed the page size is the same on both sides; the trim moves by the bleed and the safe
    // area moves with it, swapping its inside and outside margins.
    Book book = bookOf("8.5x11", true, "white", "bw");
    // At 200 pages the gutter is 0.5 and the outside margin with bleed is 0.375: the right page's
    // safe x is 0 + 0.5, the left's 0.125 + 0.375.
    const Rect r = safeArea(book, 200, PageSide::right);
    const Rect l = safeArea(book, 200, PageSide::left);
    EXPECT_DOUBLE_EQ(r.x, 0.5);
    EXPECT_DOUBLE_EQ(l.x, 0.125 + 0.375);
    EXPECT_DOUBLE_EQ(r.w, l.w);
    EXPECT_DOUBLE_EQ(trimRect(book, PageSide::left).x - trimRect(book, PageSide::right).x, 0.125);
}

TEST(PrintGeometry, EmptyBookAndA4) {
    Book empty = newBook();
    // Zero printed pages give a zero spine, so the cover is just two panels: 2 × (8.5 + 0.125) =
    // 17.25, with the spine at x 8.625.
    const CoverLayout c = coverLayout(empty, printPageCount(empty));
    EXPECT_EQ(c.w, 17.25);
    EXPECT_EQ(c.h, 11.25);
    EXPECT_EQ(c.spine, 0);
    EXPECT_EQ(c.spineX, 8.625);

    Book a4 = bookOf("a4", false, "white", "bw");
    const PageSize p = pdfPageSize(a4);
    EXPECT_EQ(p.w, 8.27);
    EXPECT_EQ(p.h, 11.69);
    EXPECT_NEAR(inchesToPoints(p.w), 595.44, 1e-9);
    EXPECT_NEAR(inchesToPoints(p.h), 841.68, 1e-9);

    // The smallest safe area: 5 × 8 with bleed above 700 printed pages.
    const Rect s = safeArea(bookOf("5x8", true, "white", "bw"), 701, PageSide::right);
    // A gutter of 0.875 and an outside margin of 0.375 leave 5 − 1.25 = 3.75 wide and 8 − 0.75 =
    // 7.25 high.
    EXPECT_DOUBLE_EQ(s.w, 3.75);
    EXPECT_DOUBLE_EQ(s.h, 7.25);
}

}  // namespace
}  // namespace pelmora
