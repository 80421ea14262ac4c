// The walk over a PNG's chunks that the decoder only runs after: lengths within the bytes,
// the header checked, the image data's size known.
#include "artwork/raster/png_reader.h"

#include <cstring>
#include <iterator>
#include <string>

#include "artwork/raster/codec.h"
#include "artwork/raster/raster.h"

namespace pelmora {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// An empty IEND chunk: length, type and CRC.
constexpr std::uint8_t kEndChunk[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

[[noreturn]] void damaged(const char* why) { throw DecodeError(std::string("not a PNG image: ") + why); }

std::uint32_t be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

bool validDepth(int type, int depth) {
    switch (type) {
        case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6: return depth == 8 || depth == 16;
        default: return false;
    }
}

int channelsOf(int type) { return type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1; }

}  // namespace

bool hasPngSignature(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

PngLayout readPngLayout(std::span<const std::uint8_t> bytes) {
    if (!hasPngSignature(bytes)) throw DecodeError("not a PNG image: no PNG signature");
    PngLayout png;
    bool header = false, data = false;
    std::size_t pos = 8;
    for (;;) {
        if (bytes.size() - pos < 12) {
            // A file that stops where its end chunk should be, or within it, misses only that
            // chunk once its data is whole; other decoders open it.
            const std::size_t left = bytes.size() - pos;
            if (!header || !data || std::memcmp(&bytes[pos], kEndChunk, left) != 0)
                damaged("the file ends before its last chunk");
            png.endMissingAt = pos;
            break;
        }
        const std::uint32_t length = be32(&bytes[pos]);
        const std::uint8_t* type = &bytes[pos + 4];
        // Length, type and CRC around the data: the data must be there in full.
        if (length > 0x7FFFFFFFu || length > bytes.size() - pos - 12) damaged("a chunk longer than the file");
        const std::uint8_t* body = &bytes[pos + 8];
        pos += 12 + length;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (header) damaged("two header chunks");
            if (length != 13) damaged("a header chunk of the wrong length");
            const std::uint32_t w = be32(body), h = be32(body + 4);
            if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) damaged("a picture without pixels");
            if (static_cast<std::int64_t>(w) * h > maxImagePixels) throw DecodeError(imageTooLargeText(w, h));
            png.width = static_cast<int>(w);
            png.height = static_cast<int>(h);
            png.bitDepth = body[8];
            png.colorType = body[9];
            if (!validDepth(png.colorType, png.bitDepth))
                damaged("a colour type and bit depth that do not go together");
            if (body[10] != 0 || body[11] != 0 || body[12] > 1)
                damaged("a compression, filter or interlace method PNG does not have");
            png.interlaced = body[12] == 1;
            const std::uint64_t bitsPerRow = static_cast<std::uint64_t>(png.width) *
                                             static_cast<std::uint64_t>(channelsOf(png.colorType) * png.bitDepth);
            png.rowBytes =
                static_cast<std::size_t>((1 + (bitsPerRow + 7) / 8) * static_cast<std::uint64_t>(png.height));
            header = true;
            continue;
        }
        if (!header) damaged("no header chunk first");
        if (std::memcmp(type, "tRNS", 4) == 0 && (png.colorType == 0 || png.colorType == 2)) png.colorKey = true;
        if (std::memcmp(type, "IDAT", 4) == 0) {
            data = true;
            png.compressedBytes += length;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
    }
    if (!data) damaged("no image data");
    // Deflate never inflates more than 1032 times (258 bytes from two bits): rows that the data
    // cannot hold are refused before the decoder sets aside memory for them.
    if (png.rowBytes / 1032 > png.compressedBytes + 64) damaged("too little image data for its size");
    return png;
}

std::vector<std::uint8_t> withEndChunk(std::span<const std::uint8_t> bytes, const PngLayout& png) {
    std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(png.endMissingAt));
    out.insert(out.end(), std::begin(kEndChunk), std::end(kEndChunk));
    return out;
}

std::size_t pngGrowthLimit(const PngLayout& png) {
    // Interlaced rows take a filter byte per row of each of the seven passes.
    const std::size_t rows = png.rowBytes + (png.interlaced ? static_cast<std::size_t>(png.height) * 8 + 64 : 0);
    return 2 * (png.compressedBytes > rows ? png.compressedBytes : rows) + (1u << 20);
}

}  // namespace pelmora
