// A JPEG decoded at 1/2, 1/4 or 1/8 of its size straight from its coefficients, for resampling to
// a size at most that: the scan data is read once by the validating reader (jpeg_reader.h), each
// block's lowest N × N frequencies (N = 8 / denominator) go through an N-point inverse DCT, the
// colour components are brought to one grid and turned into RGB as the full decoder turns them.
// Much less is transformed, and the picture that the resampler then filters is a quarter, a
// sixteenth or a sixty-fourth of the full one.
#pragma once

#include <cstdint>
#include <span>

#include "artwork/raster/raster.h"

namespace pelmora {

// The picture at ceil(w / denominator) × ceil(h / denominator); denominator 2, 4 or 8. Throws
// DecodeError as readJpeg does.
Raster decodeJpegReduced(std::span<const std::uint8_t> bytes, int denominator);

}  // namespace pelmora
