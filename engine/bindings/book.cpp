// The book records and print rules, under the names and argument order the page uses.
#include <emscripten/bind.h>

#include <algorithm>

#include "book/geometry.h"
#include "book/number_text.h"
#include "engine/bindings/convert.h"

namespace pelmora::engine {
namespace {

// Builds the plain {id, label, w, h} object shared by trimSizeOf and the trimSizes constant.
val trimSizeToVal(const TrimSize& t) {
    val out = val::object();
    out.set("id", std::string(t.id));
    out.set("label", std::string(t.label));
    out.set("w", t.w);
    out.set("h", t.h);
    return out;
}

// Goes through bookToVal, so the new Book carries this instance's display handles.
val jsNewBook() { return bookToVal(newBook()); }

val jsTrimSizeOf(val book) {
    return guarded([&] { return trimSizeToVal(trimSizeOf(bookFromVal(book))); });
}

// Date.now() gives milliseconds as a double, which is truncated to an int64 for the id.
std::string jsNewPageId() { return newPageId(static_cast<std::int64_t>(val::global("Date").call<double>("now"))); }

// One entry of the printed sequence: the index of its Page in the Book, or -1 for an inserted
// blank. The page maps indices to the Page objects it holds, so no Page crosses back.
struct SequenceEntry {
    int page;
    std::string side;
};

// bookFromVal returns the cached Book, and the printed sequence points into its pages vector.
// Subtracting pages.data() from a pointer gives that page's index: the third page gives 2.
val jsPrintSequenceIndices(val bookValue) {
    return guarded([&] {
        const Book& book = bookFromVal(bookValue);
        const auto sequence = printSequence(book);
        val out = val::array();
        for (std::size_t i = 0; i < sequence.size(); ++i) {
            const Page* page = sequence[i].page;
            // The side comes from the position in the sequence, not from the page, so inserted
            // blanks get a side as well.
            const int index = page ? static_cast<int>(page - book.pages.data()) : -1;
            out.call<void>("push", SequenceEntry{index, std::string(pageSideName(sideOfPosition(i)))});
        }
        return out;
    });
}

// A negative index is clamped to 0: -3 asks about the first page.
std::string jsPageSideOf(val book, int index) {
    return guarded([&] {
        return std::string(pageSideName(sideOfPage(bookFromVal(book), static_cast<std::size_t>(std::max(index, 0)))));
    });
}

// Turns a list of options into [{id, label}, ...] for the page's choosers.
val listOptionsToVal(std::span<const ListOption> options) {
    val rows = val::array();
    for (const ListOption& o : options) {
        val row = val::object();
        row.set("id", std::string(o.id));
        row.set("label", std::string(o.label));
        rows.call<void>("push", row);
    }
    return rows;
}

// This and the geometry wrappers below each call bookFromVal. Several questions about one JS Book
// object therefore convert it only once.
int jsPrintPageCount(val book) {
    return guarded([&] { return printPageCount(bookFromVal(book)); });
}

PageSize jsPdfPageSize(val book) {
    return guarded([&] { return pdfPageSize(bookFromVal(book)); });
}

Rect jsTrimRect(val book, std::string side) {
    return guarded([&] { return trimRect(bookFromVal(book), pageSideFrom(side)); });
}

// The page count is passed in rather than read from the Book.
Rect jsSafeArea(val book, int count, std::string side) {
    return guarded([&] { return safeArea(bookFromVal(book), count, pageSideFrom(side)); });
}

CoverLayout jsCoverLayout(val book, int count) {
    return guarded([&] { return coverLayout(bookFromVal(book), count); });
}

Rect jsBarcodeZone(val book) {
    return guarded([&] { return barcodeZone(bookFromVal(book)); });
}

// Paper and ink arrive as the option ids the page chose.
int jsMaxPageCount(std::string paper, std::string ink) { return maxPageCount(paper, ink); }
double jsSpineWidth(int count, std::string paper, std::string ink) { return spineWidth(count, paper, ink); }

}  // namespace

EMSCRIPTEN_BINDINGS(pelmora_book) {
    using emscripten::function;
    using emscripten::value_object;
    // Plain records cross as plain objects, member for member.
    value_object<Rect>("Rect").field("x", &Rect::x).field("y", &Rect::y).field("w", &Rect::w).field("h", &Rect::h);
    value_object<PageSize>("PageSize").field("w", &PageSize::w).field("h", &PageSize::h);
    value_object<CoverLayout>("CoverLayout")
        .field("w", &CoverLayout::w)
        .field("h", &CoverLayout::h)
        .field("spine", &CoverLayout::spine)
        .field("spineX", &CoverLayout::spineX);
    // Registered as a value object so that push can hand a SequenceEntry to JS as a plain {page,
    // side} object.
    value_object<SequenceEntry>("SequenceEntry")
        .field("page", &SequenceEntry::page)
        .field("side", &SequenceEntry::side);
    function("newBook", &jsNewBook);
    function("trimSizeOf", &jsTrimSizeOf);
    function("newPageId", &jsNewPageId);
    function("printSequenceIndices", &jsPrintSequenceIndices);
    function("printPageCount", &jsPrintPageCount);
    function("pageSideOf", &jsPageSideOf);
    function("maxPageCount", &jsMaxPageCount);
    function("gutterFor", &gutterFor);
    function("outsideMargin", &outsideMargin);
    function("pdfPageSize", &jsPdfPageSize);
    function("trimRect", &jsTrimRect);
    function("safeArea", &jsSafeArea);
    function("spineWidth", &jsSpineWidth);
    function("coverLayout", &jsCoverLayout);
    function("barcodeZone", &jsBarcodeZone);
    function("inchesToPoints", &inchesToPoints);
    function("formatInches", &formatInches);

    // Each lambda runs when the page reads the constant, so each read builds a fresh array.
    registerConstant("trimSizes", [] {
        val rows = val::array();
        for (const TrimSize& t : trimSizes()) rows.call<void>("push", trimSizeToVal(t));
        return rows;
    });
    registerConstant("paperOptions", [] { return listOptionsToVal(paperOptions()); });
    registerConstant("inkOptions", [] { return listOptionsToVal(inkOptions()); });
    // Numeric constants are wrapped in val so that they share the val() signature that
    // registerConstant needs.
    registerConstant("bleedSize", [] { return val(bleedSize); });
    registerConstant("printDpi", [] { return val(printDpi); });
    registerConstant("lowDpiThreshold", [] { return val(lowDpiThreshold); });
    registerConstant("minPageCount", [] { return val(minPageCount); });
    registerConstant("minSpineTextPages", [] { return val(minSpineTextPages); });
    registerConstant("spineTextInset", [] { return val(spineTextInset); });
}

}  // namespace pelmora::engine
