// Smooth scaling of rasters to an exact size.
#pragma once

#include "artwork/raster/raster.h"

namespace pelmora {

// The raster scaled to exactly w × h with high-quality cubic filters: Mitchell–Netravali
// (B = C = 1/3) where an axis shrinks, Catmull–Rom where it grows; edges clamp. A source that is
// itself a picture reduced `reducedBy` times (jpeg_reduced.h) counts as shrinking wherever the
// picture does, so that the same size is filtered alike from either. Throws
// std::invalid_argument for a size below one pixel.
Raster resizeRaster(const Raster& source, int w, int h, int reducedBy = 1);

}  // namespace pelmora
