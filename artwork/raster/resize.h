// Smooth scaling of rasters to an exact size.
#pragma once

#include <cstddef>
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

// One plane of 8-bit samples (a JPEG component, jpeg_planes.h) scaled to outW × outH with the
// filters resizeRaster uses, row by row. `scaleX` and `scaleY` are the source samples per output
// sample along each axis, given apart from the sizes since planes of subsampled components cover
// the picture to within a sample: output sample i is centred on the source's (i + 0.5) × scale −
// 0.5. The samples must outlive the resizer. Throws as resizeRaster does.
class PlaneResizer {
public:
    PlaneResizer(const std::uint8_t* samples, std::size_t stride, int inW, int inH, int outW, int outH, double scaleX,
                 double scaleY);
    ~PlaneResizer();
    PlaneResizer(const PlaneResizer&) = delete;
    PlaneResizer& operator=(const PlaneResizer&) = delete;
    // Row y (outW samples) into `out`.
    void row(int y, std::uint8_t* out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace pelmora
