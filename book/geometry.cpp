// The print rules worked out: the printed sequence with its blank pages, margins, rectangles,
// spine width and the cover's layout.
#include "book/geometry.h"

#include <algorithm>

namespace pelmora {

PageSide pageSideFrom(std::string_view text) { return text == "right" ? PageSide::right : PageSide::left; }

std::string_view pageSideName(PageSide side) { return side == PageSide::right ? "right" : "left"; }

// Printed positions count from 0, so the first printed page (0) is a right-hand page, 1 is a
// left-hand page, 2 is a right-hand page again.
PageSide sideOfPosition(std::size_t position) { return position % 2 == 0 ? PageSide::right : PageSide::left; }

namespace {

// While blankAfterEach is on, an image page is followed by an inserted blank.
bool blankFollows(const Book& book, const Page& page) { return book.blankAfterEach && page.isImage(); }

// The printed pages the book's pages [0, end) take.
int printedPagesBefore(const Book& book, std::size_t end) {
    int count = 0;
    // Each page counts as one printed page, or two when an inserted blank follows it: with
    // blankAfterEach on, pages [image, text, image] give 2 + 1 + 2 = 5.
    for (std::size_t i = 0; i < end; ++i) count += blankFollows(book, book.pages[i]) ? 2 : 1;
    return count;
}

}  // namespace

std::vector<PrintEntry> printSequence(const Book& book) {
    std::vector<PrintEntry> out;
    // Reserves exactly the count the loop below produces, since both use the same blankFollows
    // rule.
    out.reserve(static_cast<std::size_t>(printPageCount(book)));
    for (const Page& page : book.pages) {
        // The entries point into book.pages, so they stay usable only while that Book and its
        // pages vector are left unchanged.
        out.push_back({&page});
        if (blankFollows(book, page)) out.push_back({});
    }
    return out;
}

int printPageCount(const Book& book) { return printedPagesBefore(book, book.pages.size()); }

PageSide sideOfPage(const Book& book, std::size_t index) {
    // An index past the last page is clamped, giving the side of the position just after the last
    // printed page. With blankAfterEach on and an image page at 0, page 1 has 2 printed pages
    // before it and so is a right-hand page.
    return sideOfPosition(static_cast<std::size_t>(printedPagesBefore(book, std::min(index, book.pages.size()))));
}

int maxPageCount(std::string_view paper, std::string_view ink) {
    // Any ink other than "bw" allows 600 pages, whatever the paper; only "bw" looks at the paper.
    if (ink != "bw") return 600;
    return paper == "white" ? 828 : 776;
}

double gutterFor(int count) {
    // The bounds are inclusive: 150 pages give 0.375, 151 give 0.5, and anything above 700 gives
    // 0.875.
    if (count <= 150) return 0.375;
    if (count <= 300) return 0.5;
    if (count <= 500) return 0.625;
    if (count <= 700) return 0.75;
    return 0.875;
}

double outsideMargin(bool bleed) { return bleed ? 0.375 : 0.25; }

PageSize pdfPageSize(const TrimSize& trim, bool bleed) {
    if (!bleed) return {trim.w, trim.h};
    // Bleed is added to the width only once, on the outer edge, but twice to the height, on the
    // top and bottom edges.
    return {trim.w + bleedSize, trim.h + 2 * bleedSize};
}

PageSize pdfPageSize(const Book& book) { return pdfPageSize(trimSizeOf(book), book.bleed); }

Rect trimRect(const Book& book, PageSide side) {
    const TrimSize& t = trimSizeOf(book);
    if (!book.bleed) return {0, 0, t.w, t.h};
    // A right-hand page's outer edge is on the right, so its trim starts at x 0. A left-hand page
    // carries its bleed on the left, so its trim is shifted by bleedSize.
    return {side == PageSide::right ? 0 : bleedSize, bleedSize, t.w, t.h};
}

Rect safeArea(const Book& book, int count, PageSide side) {
    const TrimSize& t = trimSizeOf(book);
    const double o = outsideMargin(book.bleed);
    const double g = gutterFor(count);
    const Rect trim = trimRect(book, side);
    // The gutter lies on the binding side, which is the left of a right-hand page and the right of
    // a left-hand page; top and bottom use the outside margin.
    const double left = side == PageSide::right ? g : o;
    const double right = side == PageSide::right ? o : g;
    // Example for a 6 × 9 trim without bleed, 100 pages, right-hand page: x 0.375, y 0.25, width 6
    // − 0.375 − 0.25 = 5.375, height 8.5.
    return {trim.x + left, trim.y + o, t.w - left - right, t.h - 2 * o};
}

double spineWidth(int count, std::string_view paper, std::string_view ink) {
    double perPage;
    // Ink decides the thickness per page first; the paper only matters for other inks. Example:
    // 200 pages of "bw" on non-white paper give 0.5.
    if (ink == "color-premium")
        perPage = 0.002347;
    else if (ink == "color-standard")
        perPage = 0.002252;
    else
        perPage = paper == "white" ? 0.002252 : 0.0025;
    return count * perPage;
}

CoverLayout coverLayout(const Book& book, int count) {
    const TrimSize& t = trimSizeOf(book);
    const double b = bleedSize;
    const double s = spineWidth(count, book.paper, book.ink);
    // The width is the panel left of the spine, the spine and the other panel, with bleed at both
    // ends. spineX is where the left panel's trim ends.
    return {b + t.w + s + t.w + b, b + t.h + b, s, b + t.w};
}

Rect barcodeZone(const Book& book) {
    const TrimSize& t = trimSizeOf(book);
    // A 2 × 1.2 box whose right edge lies 0.25 inside the trim edge of the panel left of the
    // spine, and whose bottom lies 0.25 above the lower trim edge.
    return {bleedSize + t.w - 0.25 - 2, bleedSize + 0.25, 2, 1.2};
}

// PDF measures in points, 72 to the inch.
double inchesToPoints(double inches) { return inches * 72; }

}  // namespace pelmora
