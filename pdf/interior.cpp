// The interior PDF builder: a page per entry of the printed sequence, templates and images placed
// as each mode asks.
#include "pdf/interior.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "artwork/templates.h"
#include "book/geometry.h"

namespace pelmora {

ImageRef pageArtwork(const Page& page, const Book& book, int count) {
    if (page.isImage()) return page.image;
    if (page.templateKind) return renderTemplate(*page.templateKind, book, count);
    return nullptr;
}

Rect imagePageBox(const Book& book, int count, PageSide side, bool kdp) {
    const TrimSize& trim = trimSizeOf(book);
    if (!kdp) return {0, 0, trim.w, trim.h};
    if (!book.bleed) return safeArea(book, count, side);
    const PageSize page = pdfPageSize(book);
    return {0, 0, page.w, page.h};
}

InteriorBuild::InteriorBuild(Book book, InteriorExportOptions options)
    : book_(std::move(book)), options_(std::move(options)) {
    doc_.setInfo("Title", book_.title.empty() ? "Untitled" : book_.title);
    if (!book_.author.empty()) doc_.setInfo("Author", book_.author);
    doc_.setInfo("Producer", "Pelmora");
    doc_.setInfo("Creator", "Pelmora");

    // "digital" pages are always trim size, whatever the book's bleed says.
    kdp_ = options_.mode == "kdp";
    const PageSize pageSize = pdfPageSize(trimSizeOf(book_), kdp_ && book_.bleed);
    pageW_ = inchesToPoints(pageSize.w);
    pageH_ = inchesToPoints(pageSize.h);
    count_ = printPageCount(book_);
    entries_ = printSequence(book_);
}

void InteriorBuild::addEntries(int upTo) {
    upTo = std::min(upTo, total());
    while (done_ < upTo) {
        addEntry(static_cast<std::size_t>(done_));
        ++done_;
        if (options_.onProgress) options_.onProgress(done_, total());
    }
}

PdfBytes InteriorBuild::finish() const {
    if (done_ < total()) throw std::logic_error("the interior build has entries still to add");
    return doc_.save();
}

void InteriorBuild::addEntry(std::size_t i) {
    PdfPage& pdfPage = doc_.addPage(pageW_, pageH_);
    const PageSide side = sideOfPosition(i);
    const Page* page = entries_[i].page;
    ImageRef artwork = page ? pageArtwork(*page, book_, count_) : nullptr;
    if (!artwork) return;
    const Rect box = imagePageBox(book_, count_, side, kdp_);
    const double boxW = inchesToPoints(box.w);
    const double boxH = inchesToPoints(box.h);

    auto cached = cache_.find(artwork);
    if (cached == cache_.end()) {
        ImageRef toEmbed = artwork;
        // Templates are drawn at printDpi for the page already; only imported art can be oversized.
        if (page->isImage() && options_.resample) {
            const double scale = std::min(boxW / artwork->pxW, boxH / artwork->pxH);
            const ResampleTarget target = resampleTarget(*artwork, scale);
            if (target.needed)
                toEmbed = options_.resample(*artwork, static_cast<int>(target.w), static_cast<int>(target.h));
        }
        // Stored under the page's own asset, so its other pages find it however it was reduced.
        cached = cache_.emplace(artwork, embedAsset(doc_, toEmbed)).first;
    }
    const PdfImage& image = cached->second;

    if (page->kind == page_kind::templ) {
        // A rendering is made for the book's own page. On a trim-size "digital" page of a
        // bleeding book its trim part covers the page and the bleed falls outside it.
        const PageSize rendered = pdfPageSize(book_);
        const Rect trimPart = trimRect(book_, side);
        const bool cut = !kdp_ && book_.bleed;
        pdfPage.drawImage(image, cut ? -inchesToPoints(trimPart.x) : 0, cut ? -inchesToPoints(trimPart.y) : 0,
                          inchesToPoints(rendered.w), inchesToPoints(rendered.h));
    } else {
        const double fit = std::min(boxW / image.pxW, boxH / image.pxH);
        const double drawnW = image.pxW * fit;
        const double drawnH = image.pxH * fit;
        pdfPage.drawImage(image, inchesToPoints(box.x) + (boxW - drawnW) / 2,
                          inchesToPoints(box.y) + (boxH - drawnH) / 2, drawnW, drawnH);
    }
}

PdfBytes buildInteriorPdf(const Book& book, const InteriorExportOptions& options) {
    InteriorBuild build(book, options);
    build.addEntries(build.total());
    return build.finish();
}

}  // namespace pelmora
