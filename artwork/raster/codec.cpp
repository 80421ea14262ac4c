// Decoding PNG and JPEG into rasters (at a reduced scale where a smaller size is asked for) and
// encoding rasters as JPEG, over stb and our own readers.
#include "artwork/raster/codec.h"

#include "artwork/raster/stb_alloc.h"
#include <stb/stb_image.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "artwork/raster/jpeg_encoder.h"
#include "artwork/raster/jpeg_reader.h"
#include "artwork/raster/jpeg_reduced.h"
#include "artwork/raster/png_reader.h"
#include "artwork/raster/resize.h"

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

// What stb is handed has passed our own readers first: stb reads only structure they checked,
// sized within maxImagePixels, and its buffers grow no further than the file's header allows.
// Slack that stb would not pass over as other decoders do is taken out of a copy first.
struct Checked {
    std::size_t growthLimit = 0;
    bool jpeg = false;
    bool colorKey = false;
    std::vector<std::uint8_t> repaired;  // what stb reads instead of the file, when not empty
};

Checked checked(std::span<const std::uint8_t> bytes, std::string_view typeHint) {
    Checked out;
    if (typeHint == "image/jpeg" || hasJpegSignature(bytes)) {
        const JpegLayout jpeg = readJpeg(bytes);
        if (jpeg.slack.any()) out.repaired = withoutSlack(bytes, jpeg.slack);
        out.jpeg = true;
        return out;
    }
    if (!hasPngSignature(bytes)) throw DecodeError("Image not of any known type, or corrupt");
    const PngLayout png = readPngLayout(bytes);
    out.growthLimit = pngGrowthLimit(png);
    out.colorKey = png.colorKey;
    if (png.endMissingAt) out.repaired = withEndChunk(bytes, png);
    return out;
}

[[noreturn]] void stbFailed() {
    throw DecodeError(stbi_failure_reason() ? stbi_failure_reason() : "cannot decode image");
}

Decoded decode(std::span<const std::uint8_t> file, std::string_view typeHint) {
    byteCount(file);
    const Checked check = checked(file, typeHint);
    const std::span<const std::uint8_t> bytes = check.repaired.empty() ? file : check.repaired;
    const int length = byteCount(bytes);
    const StbGrowthLimit limit(check.growthLimit);
    int w = 0, h = 0, fileChannels = 0;
    if (!stbi_info_from_memory(bytes.data(), length, &w, &h, &fileChannels)) stbFailed();
    // Images without alpha decode straight into the raster's layout. stb counts a palette's
    // transparency as alpha but not a grey or RGB picture's colour key, which it turns into alpha
    // only when asked for it.
    const bool alpha = fileChannels == 2 || fileChannels == 4 || check.colorKey;
    const int want = alpha ? 4 : 3;
    // stb's JPEG output is want × w × h bytes and one more, each written. With both sides at least
    // 256 pixels every other buffer of the decode (a component's samples or coefficients, padded
    // to whole blocks) is smaller, so that size is the output's alone.
    const bool uncleared = check.jpeg && std::min(w, h) >= 256;
    const StbUnclearedOutput output(uncleared ? static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * want + 1
                                              : 0);
    Decoded out;
    out.pixels.reset(stbi_load_from_memory(bytes.data(), length, &out.w, &out.h, &fileChannels, want));
    if (!out.pixels) stbFailed();
    out.channels = want;
    return out;
}

}  // namespace

Raster decodeOnWhite(std::span<const std::uint8_t> bytes, std::string_view typeHint) {
    Decoded d = decode(bytes, typeHint);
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

namespace {

// What a scaled picture is filtered from: the full picture, or a JPEG's reduced decode.
struct ScaledSource {
    Raster picture;
    int reducedBy;
};

bool isJpeg(std::span<const std::uint8_t> bytes, std::string_view typeHint) {
    return typeHint == "image/jpeg" || hasJpegSignature(bytes);
}

// The reduced decode (2, 4 or 8) a JPEG with this frame is filtered from for a w × h copy, or 1
// for the full picture. Half size is filtered from as the full picture would be; a quarter or an
// eighth only where the filters still halve it afterwards, since those scales average blocks more
// bluntly than the filters do.
int reductionFor(const JpegLayout& frame, int w, int h) {
    for (const int d : {8, 4, 2}) {
        const std::int64_t room = d == 2 ? d : 2 * d;
        if (w * room <= frame.width && h * room <= frame.height) return d;
    }
    return 1;
}

ScaledSource scaledSource(std::span<const std::uint8_t> bytes, std::string_view typeHint, int w, int h) {
    pixelBytes(w, h, 3);
    if (isJpeg(bytes, typeHint)) {
        const int d = reductionFor(readJpegFrameHeader(bytes), w, h);
        if (d > 1) return {decodeJpegReduced(bytes, d), d};
    }
    return {decodeOnWhite(bytes, typeHint), 1};
}

}  // namespace

Raster decodeScaledOnWhite(std::span<const std::uint8_t> bytes, std::string_view typeHint, int w, int h) {
    const ScaledSource source = scaledSource(bytes, typeHint, w, h);
    return resizeRaster(source.picture, w, h, source.reducedBy);
}

namespace {

// A grey or YCbCr JPEG scaled in its own planes: each component resampled from its own sampling
// to the encoder's (luma to w × h, chroma to the encoder's halved or full grid) and encoded as it
// comes. Filtering is linear, so this is the RGB picture's scaling to within rounding, without the
// upsampled chroma, the two colour conversions and three channels filtered at full size.
std::optional<std::vector<std::uint8_t>> encodeScaledPlanes(std::span<const std::uint8_t> bytes, int w, int h,
                                                            double quality) {
    const JpegPlanes planes = decodeJpegPlanes(bytes);
    const bool halved = jpegHalvesChroma(quality);
    // Source pixels per output pixel along each axis; a plane's samples per output sample follow
    // from its sampling and the encoder's.
    const double sx = static_cast<double>(planes.width) / w, sy = static_cast<double>(planes.height) / h;
    const auto resizerFor = [&](const JpegPlane& p, int outW, int outH, int outHs, int outVs) {
        return std::make_unique<PlaneResizer>(p.samples.get(), p.stride, p.w, p.h, outW, outH, sx * outHs / p.hs,
                                              sy * outVs / p.vs);
    };
    const int chromaW = halved ? (w + 1) / 2 : w, chromaH = halved ? (h + 1) / 2 : h, factor = halved ? 2 : 1;
    std::unique_ptr<PlaneResizer> resizers[3];
    resizers[0] = resizerFor(planes.planes[0], w, h, 1, 1);
    for (std::size_t c = 1; c < planes.planes.size(); ++c)
        resizers[c] = resizerFor(planes.planes[c], chromaW, chromaH, factor, factor);
    return encodeBaselineJpegPlanes(
        w, h,
        [&](int plane, int y, std::uint8_t* out) {
            // A grey picture's chroma is neutral.
            if (!resizers[plane]) return static_cast<void>(std::memset(out, 128, static_cast<std::size_t>(chromaW)));
            resizers[plane]->row(y, out);
        },
        quality);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeScaledJpeg(std::span<const std::uint8_t> bytes,
                                                          std::string_view typeHint, int w, int h, double quality) {
    pixelBytes(w, h, 3);
    if (isJpeg(bytes, typeHint)) {
        const JpegLayout frame = readJpegFrameHeader(bytes);
        if (reductionFor(frame, w, h) == 1 && hasJpegPlanes(frame)) return encodeScaledPlanes(bytes, w, h, quality);
    }
    const ScaledSource source = scaledSource(bytes, typeHint, w, h);
    RowResizer rows(source.picture, w, h, source.reducedBy);
    return encodeBaselineJpeg(
        w, h, [&](int y, std::uint8_t* out) { rows.row(y, out); }, quality);
}

std::optional<std::vector<std::uint8_t>> encodeJpeg(const Raster& raster, double quality) {
    return encodeBaselineJpeg(raster, quality);
}

}  // namespace pelmora
