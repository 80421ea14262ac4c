// What the writer needs to know of an image before it embeds it.
//
// A JPEG is embedded as it is (DCTDecode): only its frame header is read, for the pixel size and
// the number of colour components. A PNG is decoded and its samples compressed again losslessly
// (FlateDecode), the colour and the alpha apart, since PDF keeps transparency in a soft mask.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pelmora {

struct JpegFrame {
    int width = 0;
    int height = 0;
    int components = 0;        // 1 grey, 3 YCbCr/RGB, 4 CMYK/YCCK
    bool adobeMarker = false;  // an Adobe APP14 segment: its CMYK samples are stored inverted
};

// Reads the frame header of JPEG bytes. Throws std::invalid_argument when the bytes are not a JPEG
// the writer can embed (no SOI, truncated segments, no frame header before the scan, a size of 0,
// a precision other than 8 bits, 2 components).
JpegFrame readJpegFrame(std::span<const std::uint8_t> bytes);

struct PngSamples {
    int width = 0;
    int height = 0;
    int colorComponents = 0;          // 1 grey or 3 RGB
    int bitsPerComponent = 8;         // 8, or 16 for 16-bit PNGs (big-endian samples)
    std::vector<std::uint8_t> color;  // Flate-compressed rows of colour samples
    std::vector<std::uint8_t> alpha;  // Flate-compressed rows of alpha samples; empty without alpha
};

// Decodes PNG bytes and compresses their samples for embedding. Throws std::invalid_argument when
// the bytes are not a PNG or do not decode.
PngSamples readPngSamples(std::span<const std::uint8_t> bytes);

// zlib-format compression of `bytes` (FlateDecode).
std::vector<std::uint8_t> deflateBytes(std::span<const std::uint8_t> bytes);

}  // namespace pelmora
