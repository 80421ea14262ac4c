// The book records and print rules, under the names and argument order the page uses.
#include <emscripten/bind.h>

#include "book/geometry.h"
#include "book/number_text.h"
#include "engine/bindings/convert.h"

namespace pelmora::engine {
namespace {

val rectToVal(const Rect& r) {
    val out = val::object();
    out.set("x", r.x);
    out.set("y", r.y);
    out.set("w", r.w);
    out.set("h", r.h);
    return out;
}

val trimSizeToVal(const TrimSize& t) {
    val out = val::object();
    out.set("id", std::string(t.id));
    out.set("label", std::string(t.label));
    out.set("w", t.w);
    out.set("h", t.h);
    return out;
}

val jsNewBook() { return bookToVal(newBook()); }

val jsTrimSizeOf(val book) { return guarded([&] { return trimSizeToVal(trimSizeOf(bookFromVal(book))); }); }

std::string jsNewPageId() { return newPageId(static_cast<std::int64_t>(val::global("Date").call<double>("now"))); }

// Entries of the printed sequence: {page, side}, page null for an inserted blank.
val jsPrintSequence(val bookValue) {
    return guarded([&] {
        const Book book = bookFromVal(bookValue);
        const Json pages = bookToJson(book)["pages"];
        const auto sequence = printSequence(book);
        val out = val::array();
        for (std::size_t i = 0; i < sequence.size(); ++i) {
            val entry = val::object();
            const Page* page = sequence[i].page;
            entry.set("page", page ? valFromJson(pages[static_cast<std::size_t>(page - book.pages.data())]) : val::null());
            entry.set("side", std::string(pageSideName(sideOfPosition(i))));
            out.call<void>("push", entry);
        }
        return out;
    });
}

int jsPrintPageCount(val book) { return guarded([&] { return printPageCount(bookFromVal(book)); }); }

val jsPdfPageSize(val book) {
    return guarded([&] {
        const PageSize p = pdfPageSize(bookFromVal(book));
        val out = val::object();
        out.set("w", p.w);
        out.set("h", p.h);
        return out;
    });
}

val jsTrimRect(val book, std::string side) {
    return guarded([&] { return rectToVal(trimRect(bookFromVal(book), pageSideFrom(side))); });
}

val jsSafeArea(val book, int count, std::string side) {
    return guarded([&] { return rectToVal(safeArea(bookFromVal(book), count, pageSideFrom(side))); });
}

val jsCoverLayout(val book, int count) {
    return guarded([&] {
        const CoverLayout c = coverLayout(bookFromVal(book), count);
        val out = val::object();
        out.set("w", c.w);
        out.set("h", c.h);
        out.set("spine", c.spine);
        out.set("spineX", c.spineX);
        return out;
    });
}

val jsBarcodeZone(val book) { return guarded([&] { return rectToVal(barcodeZone(bookFromVal(book))); }); }

int jsMaxPageCount(std::string paper, std::string ink) { return maxPageCount(paper, ink); }
double jsSpineWidth(int count, std::string paper, std::string ink) { return spineWidth(count, paper, ink); }

}  // namespace

EMSCRIPTEN_BINDINGS(pelmora_book) {
    using emscripten::function;
    function("newBook", &jsNewBook);
    function("trimSizeOf", &jsTrimSizeOf);
    function("newPageId", &jsNewPageId);
    function("printSequence", &jsPrintSequence);
    function("printPageCount", &jsPrintPageCount);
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

    registerConstant("trimSizes", [] {
        val rows = val::array();
        for (const TrimSize& t : trimSizes()) rows.call<void>("push", trimSizeToVal(t));
        return rows;
    });
    registerConstant("bleedSize", [] { return val(bleedSize); });
    registerConstant("printDpi", [] { return val(printDpi); });
    registerConstant("lowDpiThreshold", [] { return val(lowDpiThreshold); });
    registerConstant("minPageCount", [] { return val(minPageCount); });
    registerConstant("minSpineTextPages", [] { return val(minSpineTextPages); });
    registerConstant("spineTextInset", [] { return val(spineTextInset); });
}

}  // namespace pelmora::engine
