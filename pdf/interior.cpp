// The interior PDF builder: a page per entry of the printed sequence, templates and images placed
// as each mode asks.
#include "pdf/interior.h"

#include <algorithm>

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

PdfBytes buildInteriorPdf(const Book& book, const InteriorExportOptions& options) {
    PdfDocument doc;
    doc.setInfo("Title", book.title.empty() ? "Untitled" : book.title);
    if (!book.author.empty()) doc.setInfo("Author", book.author);
    doc.setInfo("Producer", "Pelmora");
    doc.setInfo("Creator", "Pelmora");

    // "digital" pages are always trim size, whatever the book's bleed says.
    const bool kdp = options.mode == "kdp";
    const TrimSize& trim = trimSizeOf(book);
    const PageSize pageSize = pdfPageSize(trim, kdp && book.bleed);
    const double pageW = inchesToPoints(pageSize.w);
    const double pageH = inchesToPoints(pageSize.h);

    const int count = printPageCount(book);
    const std::vector<PrintEntry> entries = printSequence(book);
    const int total = static_cast<int>(entries.size());
    EmbedCache cache;

    for (std::size_t i = 0; i < entries.size(); ++i) {
        PdfPage& pdfPage = doc.addPage(pageW, pageH);
        const PageSide side = sideOfPosition(i);
        const Page* page = entries[i].page;
        ImageRef artwork = page ? pageArtwork(*page, book, count) : nullptr;
        if (artwork) {
            const Rect box = imagePageBox(book, count, side, kdp);
            const double boxW = inchesToPoints(box.w);
            const double boxH = inchesToPoints(box.h);

            auto cached = cache.find(artwork);
            if (cached == cache.end()) {
                ImageRef toEmbed = artwork;
                // Templates are drawn at printDpi for the page already; only imported art can be oversized.
                if (page->isImage() && options.resample) {
                    const double scale = std::min(boxW / artwork->pxW, boxH / artwork->pxH);
                    const ResampleTarget target = resampleTarget(*artwork, scale);
                    if (target.needed)
                        toEmbed = options.resample(*artwork, static_cast<int>(target.w), static_cast<int>(target.h));
                }
                // Stored under the page's own asset, so its other pages find it however it was reduced.
                cached = cache.emplace(artwork, embedAsset(doc, toEmbed)).first;
            }
            const PdfImage& image = cached->second;

            if (page->kind == page_kind::templ) {
                // A rendering is made for the book's own page. On a trim-size "digital" page of a
                // bleeding book its trim part covers the page and the bleed falls outside it.
                const PageSize rendered = pdfPageSize(book);
                const Rect trimPart = trimRect(book, side);
                const bool cut = !kdp && book.bleed;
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
        if (options.onProgress) options.onProgress(static_cast<int>(i) + 1, total);
    }
    return doc.save();
}

}  // namespace pelmora
