// Fixtures made on the spot: small PNGs and JPEGs encoded by the test itself, and a reader back.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace pelmora::testing {

using Rgba = std::array<std::uint8_t, 4>;
using PixelFn = std::function<Rgba(int x, int y)>;
using Bytes = std::vector<std::uint8_t>;

Bytes makePng(int w, int h, const PixelFn& pixel);
Bytes makeJpeg(int w, int h, const PixelFn& pixel, int quality = 90);

struct Decoded {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    std::array<int, 3> at(int x, int y) const;
};
Decoded decodeRgb(const Bytes& bytes);

// The first entry of the first quantisation table of a JPEG file, or -1: the mark of the quality
// it was encoded at.
int firstQuantiser(const Bytes& jpeg);

bool isJpegData(const Bytes& bytes);

// The bytes' 64-bit FNV-1a hash: the figure that byte-exact outputs are held to (the engine's tests
// compute the same).
std::uint64_t fnv1a(const Bytes& bytes);

}  // namespace pelmora::testing
