// JPEG fixtures written by libjpeg on the spot, for the artwork and PDF tests: any samples with the
// encoder's choices, and the kinds encoders write made from a photograph-like picture (smooth
// gradients, fine texture, saturated discs with soft edges) for the reader and decoder tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelmora::testing {

// The encoder's choices beside the samples.
struct JpegOptions {
    int quality = 85;
    bool progressive = false;
    bool subsampled = true;  // 4:2:0 for three channels, else 4:4:4
    int restartRows = 0;     // a restart marker after every so many MCU rows
    bool optimized = false;  // Huffman tables made for the picture
    bool adobeMarker = false;
};

// w × h pixels of `channels` samples each (1 grey, 3 RGB, 4 CMYK written as given), rows top to
// bottom, as a JPEG file.
std::vector<std::uint8_t> writeJpeg(int w, int h, int channels, const std::vector<std::uint8_t>& samples,
                                    const JpegOptions& options);

struct JpegKind {
    std::string name;
    int w = 64, h = 48;
    int channels = 3;  // 1 grey, 3 colour, 4 CMYK (with Adobe's marker)
    bool progressive = false;
    bool subsampled = true;  // 4:2:0, else 4:4:4
    int restartRows = 0;     // a restart marker after every so many MCU rows
    bool optimized = false;  // Huffman tables made for the picture
    int quality = 85;
};

std::vector<std::uint8_t> makeJpegKind(const JpegKind& kind);

// The photograph-like picture: channel c of pixel (x, y) of a w × h image.
std::uint8_t photoSample(int x, int y, int c, int w, int h);

// Every kind worth reading: the process, the sampling, restarts, grey, CMYK, odd sizes.
std::vector<JpegKind> jpegKinds();

}  // namespace pelmora::testing
