// The one-page cover PDF: back cover, spine and front cover side by side, with the bleed all
// round, the spine band in its colour, the back and front art covering their panels (each clipped
// to its panel, so the band always prints whole) and, from minSpineTextPages printed pages on,
// the spine text reading from top to bottom.
#pragma once

#include <optional>

#include "book/book.h"
#include "book/geometry.h"
#include "pdf/embedding.h"
#include "pdf/writer/pdf_document.h"

namespace pelmora {

struct CoverExportOptions {
    // When given, cover art more than 5 % wider than it needs at printDpi is reduced to that size.
    ResampleOperation resample;
};

// The embedded image of one panel's art, from the cache when the asset was embedded before.
// `panel` is the panel's size in inches; with a panel and a resample operation, oversized art is
// reduced first to the size the panel needs at printDpi.
PdfImage embedCoverImage(PdfDocument& document, const ImageRef& asset, EmbedCache& cache, std::optional<PageSize> panel,
                         const ResampleOperation& resample);

// The whole cover PDF. The first error ends the build and propagates.
PdfBytes buildCoverPdf(const Book& book, const CoverExportOptions& options = {});

}  // namespace pelmora
