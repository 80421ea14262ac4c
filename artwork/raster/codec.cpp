#include "artwork/raster/codec.h"

#include <stb/stb_image.h>

#include <climits>

#include "artwork/raster/jpeg_encoder.h"

namespace pelmora {
namespace {

using StbPixels = std::unique_ptr<stbi_uc, FreeDeleter>;

int byteCount(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw DecodeError("image data too large");
    return static_cast<int>(bytes.size());
}

struct Decoded {
    StbPixels pixels;
    int w = 0, h = 0, channels = 0;
};

Decoded decode(std::span<const std::uint8_t> bytes) {
    const int length = byteCount(bytes);
    int w = 0, h = 0, fileChannels = 0;
    if (!stbi_info_from_memory(bytes.data(), length, &w, &h, &fileChannels))
        throw DecodeError(stbi_failure_reason() ? stbi_failure_reason() : "cannot decode image");
    // Images without alpha decode straight into the raster's layout.
    const bool alpha = fileChannels == 2 || fileChannels == 4;
    const int want = alpha ? 4 : 3;
    Decoded out;
    out.pixels.reset(stbi_load_from_memory(bytes.data(), length, &out.w, &out.h, &fileChannels, want));
    if (!out.pixels) throw DecodeError(stbi_failure_reason() ? stbi_failure_reason() : "cannot decode image");
    out.channels = want;
    return out;
}

}  // namespace

Raster decodeOnWhite(std::span<const std::uint8_t> bytes, std::string_view /*typeHint*/) {
    Decoded d = decode(bytes);
    if (d.channels == 3) {
        // The decoder's buffer becomes the raster's: no copy of a large picture.
        return Raster(d.w, d.h, PixelBuffer(d.pixels.release()));
    }
    Raster raster(d.w, d.h);
    const stbi_uc* src = d.pixels.get();
    for (int y = 0; y < d.h; ++y) {
        std::uint8_t* dst = raster.row(y);
        for (int x = 0; x < d.w; ++x, src += 4, dst += 3) {
            // Over white: v × a + 255 × (1 − a), rounded.
            const int a = src[3];
            for (int c = 0; c < 3; ++c) dst[c] = static_cast<std::uint8_t>((src[c] * a + 255 * (255 - a) + 127) / 255);
        }
    }
    return raster;
}

ImageSize decodedSize(std::span<const std::uint8_t> bytes, std::string_view /*typeHint*/) {
    const Decoded d = decode(bytes);
    return {d.w, d.h};
}

std::optional<std::vector<std::uint8_t>> encodeJpeg(const Raster& raster, double quality) {
    return encodeBaselineJpeg(raster, quality);
}

}  // namespace pelmora
