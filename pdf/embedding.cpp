// Resampling art to its printed size and embedding each image once per PDF.
#include "pdf/embedding.h"

#include "book/number_text.h"

namespace pelmora {

PdfImage embedAsset(PdfDocument& document, const ImageRef& asset) {
    return asset->mime == "image/png" ? document.embedPng(*asset) : document.embedJpeg(asset);
}

ResampleTarget resampleTarget(const ImageAsset& asset, double scale) {
    const double w = roundHalfUp(asset.pxW * scale / 72 * printDpi);
    const double h = roundHalfUp(asset.pxH * scale / 72 * printDpi);
    // Not finite (an asset that claims no pixels) compares false throughout and resamples nothing.
    return {w, h, w > 0 && h > 0 && asset.pxW > w * 1.05};
}

}  // namespace pelmora
