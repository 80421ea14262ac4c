// Smooth scaling of rasters to an exact size.
#pragma once

#include <cstdint>
#include <memory>

#include "artwork/raster/raster.h"

namespace pelmora {

// The raster scaled to exactly w × h with high-quality cubic filters: Mitchell–Netravali
// (B = C = 1/3) where an axis shrinks, Catmull–Rom where it grows; edges clamp. A source that is
// itself a picture reduced `reducedBy` times (jpeg_reduced.h) counts as shrinking wherever the
// picture does, so that the same size is filtered alike from either. Throws
// std::invalid_argument for a size below one pixel.
Raster resizeRaster(const Raster& source, int w, int h, int reducedBy = 1);

// The rows of resizeRaster's result, each made when asked for, for a consumer that takes them as
// they come (encodeBaselineJpeg's row source) and so never needs the scaled picture whole. The
// source must outlive the resizer. Throws as resizeRaster does.
class RowResizer {
public:
    RowResizer(const Raster& source, int w, int h, int reducedBy = 1);
    ~RowResizer();
    RowResizer(const RowResizer&) = delete;
    RowResizer& operator=(const RowResizer&) = delete;
    // Row y (w × 3 bytes) into `out`.
    void row(int y, std::uint8_t* out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace pelmora
