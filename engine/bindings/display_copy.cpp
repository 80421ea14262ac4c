// Small display copies for the page's grid cells: a picture's encoded bytes in, a small JPEG out,
// nothing kept, so any instance can make them beside the engine worker. A checker makes the copy of
// a file while it walks the file's data anyway; a worker of their own makes the others.
#include <emscripten/bind.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "artwork/image_import.h"
#include "artwork/raster/codec.h"
#include "artwork/raster/jpeg_reader.h"
#include "artwork/raster/jpeg_reduced.h"
#include "artwork/raster/resize.h"
#include "engine/bindings/convert.h"
#include "engine/bindings/display_copy.h"

namespace pelmora::engine {
namespace {

// Small copies are looked at, not printed: a plain quality keeps them a few tens of kilobytes.
constexpr double kCopyQuality = 0.8;

std::vector<std::uint8_t> bytesOf(const val& bytes) {
    std::vector<std::uint8_t> out(bytes["length"].as<std::size_t>());
    if (!out.empty()) val(emscripten::typed_memory_view(out.size(), out.data())).call<void>("set", bytes);
    return out;
}

// A copy is fitted into `longest` × `longest`, but one that a reduced decode gives at three
// quarters of that or more is kept at that size: no filtering, and from a 2550 × 3300 scan the
// eighth (319 × 413), which needs only each block's mean, instead of the quarter.
constexpr double kReducedEnough = 0.75;

ImageSize fitted(int w, int h, int longest) {
    const double scale = std::min(1.0, static_cast<double>(longest) / std::max(w, h));
    return {std::max(1, static_cast<int>(std::lround(w * scale))), std::max(1, static_cast<int>(std::lround(h * scale)))};
}

// The copy of a JPEG decoded at 1/8, 1/4 or 1/2 straight from its coefficients, when one of those
// scales is large enough. The reduced decode reads every block with the validating reader, so it
// refuses what checkImageBytes refuses.
std::optional<Raster> reducedCopy(std::span<const std::uint8_t> bytes, int longest) {
    const JpegLayout frame = readJpegFrameHeader(bytes);
    for (const int d : {8, 4, 2}) {
        const int w = (frame.width + d - 1) / d, h = (frame.height + d - 1) / d;
        if (std::max(w, h) < kReducedEnough * longest) continue;
        Raster reduced = decodeJpegReduced(bytes, d);
        if (std::max(w, h) <= longest) return reduced;
        const ImageSize copy = fitted(w, h, longest);
        return resizeRaster(reduced, copy.w, copy.h, d);
    }
    return std::nullopt;
}

Raster wholeCopy(std::span<const std::uint8_t> bytes, int longest) {
    const Raster full = decodeOnWhite(bytes, "image/png");  // the data's own signature decides
    const ImageSize copy = fitted(full.width(), full.height(), longest);
    return resizeRaster(full, copy.w, copy.h);
}

val encoded(const Raster& raster) {
    auto jpeg = encodeJpeg(raster, kCopyQuality);
    if (!jpeg) throw std::runtime_error("encode failed");
    return val(emscripten::typed_memory_view(jpeg->size(), jpeg->data())).call<val>("slice");
}

void checkSize(int longest) {
    if (longest < 1) throw std::invalid_argument("display copy size below one pixel");
}

// The copy of an asset's encoded bytes (every asset is a JPEG, template renderings included).
val jsDisplayCopy(val bytes, int longest) {
    return guarded([&] { return displayCopyOf(bytesOf(bytes), longest); });
}

// checkImageBytes together with the copy of what will be imported: {bytes (the very bytes given),
// copy}, the copy null for a picture no larger than `longest` (the grid shows the asset itself).
// A JPEG name's bytes are the asset's as they are; any other file gives the asset's picture laid
// on white, as the copy is.
val jsCheckImageBytesWithCopy(std::string path, val bytes, int longest) {
    return guarded([&] {
        checkSize(longest);
        const std::vector<std::uint8_t> read = bytesOf(bytes);
        val out = val::object();
        out.set("bytes", bytes);
        if (isJpegName(path)) {
            const JpegLayout frame = readJpegFrameHeader(read);
            const bool larger = std::max(frame.width, frame.height) > longest;
            std::optional<Raster> copy = larger ? reducedCopy(read, longest) : std::nullopt;
            if (!copy) {
                checkImageBytes(path, read);  // no reduced decode has walked the data
                if (larger) copy = wholeCopy(read, longest);
            }
            out.set("copy", copy ? encoded(*copy) : val::null());
            return out;
        }
        const Raster full = decodeOnWhite(read, "image/png");
        const ImageSize size{full.width(), full.height()};
        if (std::max(size.w, size.h) <= longest) {
            out.set("copy", val::null());
        } else {
            const ImageSize copy = fitted(size.w, size.h, longest);
            out.set("copy", encoded(resizeRaster(full, copy.w, copy.h)));
        }
        return out;
    });
}

}  // namespace

val displayCopyOf(std::span<const std::uint8_t> bytes, int longest) {
    checkSize(longest);
    const std::optional<Raster> copy = hasJpegSignature(bytes) ? reducedCopy(bytes, longest) : std::nullopt;
    return copy ? encoded(*copy) : encoded(wholeCopy(bytes, longest));
}

EMSCRIPTEN_BINDINGS(pelmora_display_copy) {
    emscripten::function("displayCopy", &jsDisplayCopy);
    emscripten::function("checkImageBytesWithCopy", &jsCheckImageBytesWithCopy);
}

}  // namespace pelmora::engine
