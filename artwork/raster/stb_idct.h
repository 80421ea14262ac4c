// The full decoder's own 8 × 8 integer inverse DCT, for blocks the reduced decoder transforms
// at full size: their samples then come out exactly as a full decode makes them.
#pragma once

#include <cstdint>

namespace pelmora {

// One block's dequantised coefficients in natural order to 8 rows of 8 samples, `stride` apart,
// level-shifted and clamped to 0…255.
void stbInverseDct(std::uint8_t* out, int stride, std::int16_t coefficients[64]);

}  // namespace pelmora
