// A JPEG decoded straight from its coefficients, as the validating reader (jpeg_reader.h) gives
// them in its one reading of the scan data:
//   - at 1/2, 1/4 or 1/8 of its size, for resampling to a size at most that: each block's lowest
//     N × N frequencies (N = 8 / denominator) go through an N-point inverse DCT, the colour
//     components are brought to one grid and turned into RGB as the full decoder turns them. Much
//     less is transformed, and the picture that the resampler then filters is a quarter, a
//     sixteenth or a sixty-fourth of the full one;
//   - at full size into its components' own planes, for resampling each of them (codec.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "artwork/raster/jpeg_reader.h"
#include "artwork/raster/raster.h"

namespace pelmora {

// The picture at ceil(w / denominator) × ceil(h / denominator); denominator 2, 4 or 8. Throws
// DecodeError as readJpeg does.
Raster decodeJpegReduced(std::span<const std::uint8_t> bytes, int denominator);

// One component's samples at full size on its own sampling: w × h of them cover the picture (the
// rows are `stride` apart), each standing for hs × vs pixels.
struct JpegPlane {
    std::unique_ptr<std::uint8_t[]> samples;
    std::size_t stride = 0;
    int w = 0, h = 0;
    int hs = 1, vs = 1;
};

// A grey or YCbCr JPEG's components, as the full decoder holds them before it brings them to one
// grid and turns them into RGB: the same samples (its integer transform). One plane for grey; Y,
// Cb and Cr for YCbCr.
struct JpegPlanes {
    int width = 0, height = 0;
    std::vector<JpegPlane> planes;
};

// Whether the file with this frame is grey or YCbCr, as the full decoder tells its colours apart:
// RGB-coded, CMYK and YCCK files are not.
bool hasJpegPlanes(const JpegLayout& frame);

// The planes of a file for which hasJpegPlanes holds. Throws DecodeError as readJpeg does.
JpegPlanes decodeJpegPlanes(std::span<const std::uint8_t> bytes);

}  // namespace pelmora
