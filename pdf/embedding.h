// What the interior and cover builders share: the resample operation, the embed cache and the
// rounding of target sizes.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>

#include "book/book.h"
#include "pdf/writer/pdf_document.h"

namespace pelmora {

// Makes a new asset of exactly w × h pixels from an asset (the editor passes resampleImage).
using ResampleOperation = std::function<ImageRef(const ImageAsset& asset, int w, int h)>;

// Images embedded during one build, by asset identity: the same asset object, not equal bytes.
using EmbedCache = std::unordered_map<ImageRef, PdfImage>;

// Embeds an asset as PNG when its mime is "image/png", otherwise as JPEG.
PdfImage embedAsset(PdfDocument& document, const ImageRef& asset);

// The pixel size an asset needs to be drawn at `scale` points per pixel at printDpi, each side to
// the nearest whole pixel with halves upwards, and whether the asset is more than 5 % wider than
// that: the width alone decides, both sides come from the one scale.
struct ResampleTarget {
    double w;
    double h;
    bool needed;
};
ResampleTarget resampleTarget(const ImageAsset& asset, double scale);

}  // namespace pelmora
