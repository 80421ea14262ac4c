// The interior PDF: one page for every entry of the printed sequence, each page's artwork drawn
// on it, in "kdp" mode (the print file, with the bleed when the book bleeds) or "digital" mode
// (trim-size pages for a download).
#pragma once

#include <functional>
#include <string>

#include "book/book.h"
#include "book/geometry.h"
#include "pdf/embedding.h"
#include "pdf/writer/pdf_document.h"

namespace pelmora {

struct InteriorExportOptions {
    std::string mode;  // "kdp"; any other value, the empty one too, gives "digital"
    // When given, an image page's art more than 5 % wider than it needs at printDpi is reduced to
    // that size before embedding; otherwise every image is embedded with its own pixels.
    ResampleOperation resample;
    std::function<void(int done, int total)> onProgress;  // after every entry, blanks included
};

// The artwork a page shows: its image for an image page, else the rendering of its template
// (from the process-wide template cache), else nothing (nullptr).
ImageRef pageArtwork(const Page& page, const Book& book, int count);

// The box an image page's art is contained in (inches, from the PDF page's lower-left corner): in
// "kdp" mode the safe area, or with bleed the whole page, so that art of the bleed size runs to its
// edges; in "digital" mode (kdp false) the whole trim-size page.
Rect imagePageBox(const Book& book, int count, PageSide side, bool kdp);

// The whole interior PDF. Each distinct asset is embedded once; the first error ends the build and
// propagates (after onProgress has heard of the entries finished before it).
PdfBytes buildInteriorPdf(const Book& book, const InteriorExportOptions& options);

// The same build taken a few entries at a time, for a caller that has the art of the later
// entries made while the earlier ones are built (the export worker, handed resampled copies as
// they come). Adding every entry and then finishing gives buildInteriorPdf's file, byte for byte.
//
//   InteriorBuild build(book, options);
//   build.addEntries(firstImageStillOnItsWay);   // ... and again as more art arrives
//   build.addEntries(build.total());
//   PdfBytes file = build.finish();
class InteriorBuild {
public:
    InteriorBuild(Book book, InteriorExportOptions options);
    // The entries point into the build's own Book.
    InteriorBuild(const InteriorBuild&) = delete;
    InteriorBuild& operator=(const InteriorBuild&) = delete;

    int total() const { return static_cast<int>(entries_.size()); }
    int done() const { return done_; }

    // Adds the pages of the entries from done() up to `upTo` (held to total()); onProgress hears
    // each. An error propagates with the entries before it added; the build is then of no further
    // use.
    void addEntries(int upTo);

    // The file of the entries added so far; throws std::logic_error before all were added.
    PdfBytes finish() const;

private:
    void addEntry(std::size_t i);

    Book book_;
    InteriorExportOptions options_;
    std::vector<PrintEntry> entries_;
    int count_ = 0;
    bool kdp_ = false;
    double pageW_ = 0, pageH_ = 0;
    int done_ = 0;
    PdfDocument doc_;
    EmbedCache cache_;
};

}  // namespace pelmora
