// Reading what the writer embeds an image as: the JPEG's frame or the PNG's decoded samples.
#include "pdf/writer/image_data.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#ifdef __EMSCRIPTEN__
// The WebAssembly build has no zlib of its own; stb's deflate writer serves there.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#else
#include <zlib.h>
#endif

// Static, so that this decoder stays apart from any other stb_image in the program.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include "artwork/raster/stb_alloc.h"
#include <stb/stb_image.h>

#include "artwork/raster/codec.h"
#include "artwork/raster/png_reader.h"
#include "artwork/raster/raster.h"

namespace pelmora {
namespace {

int be16(std::span<const std::uint8_t> b, std::size_t at) { return (b[at] << 8) | b[at + 1]; }

bool isStartOfFrame(std::uint8_t marker) {
    // SOF0 to SOF15, less DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Gives every structural failure one message prefix, kept apart from the messages for
// supported-but-refused images.
[[noreturn]] void notJpeg(const char* why) { throw std::invalid_argument(std::string("not a JPEG image: ") + why); }

}  // namespace

// Walks the marker segments from just after SOI (FF D8) up to the start of scan. It records the
// first frame header's size and component count, and whether an APP14 "Adobe" segment appears.
JpegFrame readJpegFrame(std::span<const std::uint8_t> b) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) notJpeg("no start-of-image marker");
    JpegFrame frame;
    bool haveFrame = false;
    std::size_t pos = 2;
    for (;;) {
        // Each segment must start with FF; any further FF bytes are padding before the marker
        // code.
        if (pos >= b.size() || b[pos] != 0xFF) notJpeg("broken marker structure");
        while (pos < b.size() && b[pos] == 0xFF) ++pos;  // fill bytes
        if (pos >= b.size()) notJpeg("truncated");
        const std::uint8_t marker = b[pos++];
        // TEM and RST0..RST7 carry no length field.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // segments without a length
        // An end-of-image before any scan means there is no picture.
        if (marker == 0xD9) notJpeg("no image data");
        if (pos + 2 > b.size()) notJpeg("truncated");
        // The length counts its own two bytes but not the marker, so pos+length lands on the next
        // marker. A length of 17 means 15 body bytes.
        const std::size_t length = static_cast<std::size_t>(be16(b, pos));
        if (length < 2 || pos + length > b.size()) notJpeg("truncated");
        const std::size_t body = pos + 2;
        // Entropy-coded data follows this marker and is not split into segments, so the walk stops
        // here.
        if (marker == 0xDA) break;  // the scan: every header that matters came before it
        if (marker == 0xEE && length >= 2 + 5 && std::memcmp(&b[body], "Adobe", 5) == 0) frame.adobeMarker = true;
        // Only the first frame header is used.
        if (isStartOfFrame(marker) && !haveFrame) {
            if (length < 2 + 6) notJpeg("truncated frame header");
            // The frame body is precision (1 byte), height (2), width (2) and component count (1);
            // only 8-bit precision is accepted.
            if (b[body] != 8)
                throw std::invalid_argument("JPEG images of " + std::to_string(b[body]) +
                                            " bits per sample cannot be embedded");
            frame.height = be16(b, body + 1);
            frame.width = be16(b, body + 3);
            frame.components = b[body + 5];
            haveFrame = true;
        }
        pos += length;
    }
    if (!haveFrame) notJpeg("no frame header");
    if (frame.width == 0 || frame.height == 0) notJpeg("no pixel size in the frame header");
    if (frame.components != 1 && frame.components != 3 && frame.components != 4)
        throw std::invalid_argument("JPEG images with " + std::to_string(frame.components) +
                                    " colour components cannot be embedded");
    return frame;
}

// Both branches return a zlib stream of the input at a mid compression level.
std::vector<std::uint8_t> deflateBytes(std::span<const std::uint8_t> bytes) {
#ifdef __EMSCRIPTEN__
    // stb takes the length as an int.
    if (bytes.size() > 0x7FFFFFFF) throw std::invalid_argument("image too large to compress");
    int length = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> packed(
        stbi_zlib_compress(const_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), &length, 6),
        std::free);
    if (!packed) throw std::runtime_error("compression failed");
    return {packed.get(), packed.get() + length};
#else
    // compressBound gives the worst-case size, and compress2 overwrites `length` with the size
    // actually used.
    uLongf length = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<std::uint8_t> out(length);
    if (compress2(out.data(), &length, bytes.data(), static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("compression failed");
    out.resize(length);
    out.shrink_to_fit();
    return out;
#endif
}

PngSamples readPngSamples(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The cap keeps the size inside the int that stb's calls take.
    if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0 || bytes.size() > 0x7FFFFFFF)
        throw std::invalid_argument("not a PNG image: no PNG signature");
    const auto* data = bytes.data();
    const int size = static_cast<int>(bytes.size());
    // The structure is checked and the size capped before stb allocates anything for the picture.
    PngLayout layout;
    try {
        layout = readPngLayout(bytes);
    } catch (const DecodeError& e) {
        // Turned into invalid_argument so callers see the same exception type for every bad image.
        throw std::invalid_argument(e.what());
    }
    // Held for the rest of the function, so both stb loads below run while it exists.
    const StbGrowthLimit limit(pngGrowthLimit(layout));

    int w = 0, h = 0, channels = 0;
    // Passing 0 for the channel count keeps the file's own channels: 1 grey, 2 grey+alpha, 3 RGB,
    // 4 RGBA.
    const bool sixteen = stbi_is_16_bit_from_memory(data, size) != 0;
    std::unique_ptr<void, void (*)(void*)> pixels(
        sixteen ? static_cast<void*>(stbi_load_16_from_memory(data, size, &w, &h, &channels, 0))
                : static_cast<void*>(stbi_load_from_memory(data, size, &w, &h, &channels, 0)),
        stbi_image_free);
    if (!pixels) throw std::invalid_argument(std::string("not a PNG image: ") + stbi_failure_reason());

    PngSamples out;
    out.width = w;
    out.height = h;
    out.bitsPerComponent = sixteen ? 16 : 8;
    // In stb's layouts alpha comes only with 2 or 4 channels, and it is always the last sample of
    // a pixel.
    const bool hasAlpha = channels == 2 || channels == 4;
    out.colorComponents = hasAlpha ? channels - 1 : channels;

    // Split each pixel into its colour and alpha samples, 16-bit ones big-endian as PDF reads them.
    const int sampleBytes = sixteen ? 2 : 1;
    const std::size_t count = pixelBytes(w, h, 1);
    std::vector<std::uint8_t> color(pixelBytes(w, h, out.colorComponents * sampleBytes));
    std::vector<std::uint8_t> alpha(hasAlpha ? pixelBytes(w, h, sampleBytes) : 0);
    std::uint8_t* c = color.data();
    std::uint8_t* a = alpha.data();
    // `index` counts samples, not bytes; a 16-bit sample is written high byte first, so 0x1234
    // becomes 12 34.
    const auto put = [&](std::uint8_t*& dst, const void* src, std::size_t index) {
        if (sixteen) {
            const auto v = static_cast<const std::uint16_t*>(src)[index];
            *dst++ = static_cast<std::uint8_t>(v >> 8);
            *dst++ = static_cast<std::uint8_t>(v & 0xFF);
        } else {
            *dst++ = static_cast<const std::uint8_t*>(src)[index];
        }
    };
    const auto n = static_cast<std::size_t>(channels);
    for (std::size_t p = 0; p < count; ++p) {
        // In RGBA, pixel 2 has colour samples 8, 9 and 10 and alpha sample 11.
        for (std::size_t k = 0; k < static_cast<std::size_t>(out.colorComponents); ++k) put(c, pixels.get(), p * n + k);
        if (hasAlpha) put(a, pixels.get(), p * n + n - 1);
    }
    // Freed here so that the decoded buffer is not held while the two planes are compressed.
    pixels.reset();
    out.color = deflateBytes(color);
    if (hasAlpha) out.alpha = deflateBytes(alpha);
    return out;
}

}  // namespace pelmora
