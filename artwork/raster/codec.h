// Image codecs for rasters: decode PNG and JPEG (scaled too, with resize.h), encode JPEG.
//
// A decoded image is laid on white at once (source-over, every pixel then opaque), which is all the
// page artwork ever does with one: flatten it for a new JPEG, learn its size, or scale it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "artwork/raster/raster.h"

namespace pelmora {

// The decoder could not read the bytes; what() is the decoder's own message.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ImageSize {
    int w;
    int h;
};

// Under the hint "image/jpeg" the bytes must be a JPEG, since they stay as they are and the PDF
// writer will embed them as one; under any other hint the data's own signature decides between
// PNG and JPEG. Structure is checked by our readers (jpeg_reader.h, png_reader.h) before stb
// decodes, so hostile files fail with a DecodeError and decode alike whatever the heap held. What
// other decoders pass over and stb does not (a JPEG's slack, a PNG's missing end chunk) is mended
// in a copy for stb; a grey or RGB PNG's colour key is transparency as an alpha channel's is.
Raster decodeOnWhite(std::span<const std::uint8_t> bytes, std::string_view typeHint);

// The picture decoded and scaled to exactly w × h with resizeRaster's filters. A JPEG at least
// twice as large as the target in both directions is decoded at 1/2 of its size first
// (jpeg_reduced.h), and at 1/4 or 1/8 where that is still twice the target, then filtered from
// there: the result stays within a level or two of filtering the full picture. The target's size is checked
// before anything is decoded: std::length_error past maxImagePixels, std::invalid_argument below
// one pixel.
Raster decodeScaledOnWhite(std::span<const std::uint8_t> bytes, std::string_view typeHint, int w, int h);

// The picture scaled to exactly w × h as a JPEG file, each scaled row going straight into the
// encoder: the scaled picture is never held whole. A grey or YCbCr JPEG that decodeScaledOnWhite
// would decode at full size is scaled in its own planes instead, each component from its own
// sampling to the encoder's (jpeg_reduced.h): no RGB picture is made, and the copy differs from
// the scaled RGB picture encoded only as rounding and the chroma's filtering differ. Any other
// picture gives encodeJpeg(decodeScaledOnWhite(bytes, typeHint, w, h), quality), byte for byte.
std::optional<std::vector<std::uint8_t>> encodeScaledJpeg(std::span<const std::uint8_t> bytes,
                                                          std::string_view typeHint, int w, int h, double quality);

// A baseline JPEG file at a quality from 0 to 1 (× 100 on the usual 1–100 scale; values outside
// are clamped); nothing when the encoder fails. See jpeg_encoder.h.
std::optional<std::vector<std::uint8_t>> encodeJpeg(const Raster& raster, double quality);

}  // namespace pelmora
