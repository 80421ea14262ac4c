// A reader of PNG structure that stands in front of the decoder (stb): it walks the chunks, each of
// whose lengths must lie within the bytes present, and checks the header, before the decoder
// allocates anything for the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pelmora {

struct PngLayout {
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colorType = 0;
    bool interlaced = false;
    std::size_t compressedBytes = 0;  // the IDAT chunks' data together
    std::size_t rowBytes = 0;         // the inflated data the header promises, filter bytes included
    bool colorKey = false;            // grey or RGB with a tRNS chunk: one colour stands for transparent
    // Where the end chunk should start when the file stops there or within it, 0 when the file has
    // one. Whether the image data before it is complete only inflating it tells: the decoder
    // refuses it otherwise.
    std::size_t endMissingAt = 0;
};

// Throws DecodeError: no PNG signature, a chunk running past the end, a header that is missing or
// out of range, more than maxImagePixels, no image data, no end chunk and bytes after the last
// chunk that are not the start of one.
PngLayout readPngLayout(std::span<const std::uint8_t> bytes);

// The file up to endMissingAt with a whole end chunk after it, for a decoder that needs one.
std::vector<std::uint8_t> withEndChunk(std::span<const std::uint8_t> bytes, const PngLayout& png);

bool hasPngSignature(std::span<const std::uint8_t> bytes);

// How far the decoder's buffers may grow for such a file: its compressed data gathered in one
// buffer, and the inflated rows with room for the decoder's doubling.
std::size_t pngGrowthLimit(const PngLayout& png);

}  // namespace pelmora
