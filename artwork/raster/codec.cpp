#include "artwork/raster/codec.h"

#include <stb/stb_image.h>

#include <climits>
#include <cstdlib>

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
    if (d.channels == 4) {
        // Laid on white in place, each pixel written no later than it is read, then the buffer is
        // cut down to three bytes a pixel: no second picture-sized buffer.
        stbi_uc* p = d.pixels.get();
        const std::size_t n = static_cast<std::size_t>(d.w) * static_cast<std::size_t>(d.h);
        for (std::size_t i = 0; i < n; ++i) {
            // Over white: v × a + 255 × (1 − a), rounded.
            const int a = p[i * 4 + 3];
            for (std::size_t c = 0; c < 3; ++c)
                p[i * 3 + c] = static_cast<std::uint8_t>((p[i * 4 + c] * a + 255 * (255 - a) + 127) / 255);
        }
        if (void* smaller = std::realloc(p, n * 3)) {
            d.pixels.release();
            d.pixels.reset(static_cast<stbi_uc*>(smaller));
        }
    }
    // The decoder's buffer becomes the raster's: no copy of a large picture.
    return Raster(d.w, d.h, PixelBuffer(d.pixels.release()));
}

ImageSize decodedSize(std::span<const std::uint8_t> bytes, std::string_view /*typeHint*/) {
    const Decoded d = decode(bytes);
    return {d.w, d.h};
}

std::optional<std::vector<std::uint8_t>> encodeJpeg(const Raster& raster, double quality) {
    return encodeBaselineJpeg(raster, quality);
}

}  // namespace pelmora
