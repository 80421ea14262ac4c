// KDP's print rules as this program applies them: the printed page sequence and count, page-count
// limits, the PDF page size, margins, trim and safe-area rectangles, spine width, cover layout and
// barcode zone.
//
// All lengths are inches (double); rectangles are measured from the lower-left corner of the PDF
// page (or of the full cover), y upwards, as PDF measures. Every function is pure and cheap: callers
// compute the values again whenever they need them. Sums are taken in the order written here, so the
// figures match the other side of the page boundary to the last bit.
#pragma once

#include <string_view>
#include <vector>

#include "book/book.h"

namespace pelmora {

struct PageSize {
    double w;
    double h;
};

struct Rect {
    double x;
    double y;
    double w;
    double h;
};

struct CoverLayout {
    double w;
    double h;
    double spine;
    double spineX;  // left edge of the spine, from the cover's left edge
};

enum class PageSide { right, left };

// "right" is a right-hand page; every other text counts as "left".
PageSide pageSideFrom(std::string_view text);
std::string_view pageSideName(PageSide side);

// The side of the printed page at `position` (from 0): even positions are right-hand pages.
PageSide sideOfPosition(std::size_t position);

// One printed page: a Page of the book, or an inserted blank (page == nullptr). The pointer refers
// into the Book the sequence was made from.
struct PrintEntry {
    const Page* page = nullptr;
    bool isInsertedBlank() const { return page == nullptr; }
};

std::vector<PrintEntry> printSequence(const Book& book);
int printPageCount(const Book& book);
// The side the book's page at `index` prints on: that of its place in the printed sequence.
PageSide sideOfPage(const Book& book, std::size_t index);
int maxPageCount(std::string_view paper, std::string_view ink);
double gutterFor(int count);
double outsideMargin(bool bleed);
// A page of the trim, with the bleed beyond its outer, top and bottom edges or without; a cover's
// panel is one bleeding page. The book's page is the one its own bleed setting gives.
PageSize pdfPageSize(const TrimSize& trim, bool bleed);
PageSize pdfPageSize(const Book& book);
Rect trimRect(const Book& book, PageSide side);
Rect safeArea(const Book& book, int count, PageSide side);
double spineWidth(int count, std::string_view paper, std::string_view ink);
CoverLayout coverLayout(const Book& book, int count);
Rect barcodeZone(const Book& book);
double inchesToPoints(double inches);

}  // namespace pelmora
