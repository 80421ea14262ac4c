// An opaque RGB raster and the coverage primitives everything else is drawn with.
//
// Glossary:
//   raster    w × h pixels, 3 bytes each (R, G, B), rows top to bottom with stride w × 3. Every
//             drawing of the page artwork ends on white, so no alpha is kept.
//   coverage  the exact share (0…1) of a pixel's square that a shape covers; a pixel takes the
//             colour in that proportion (source-over with the coverage as alpha).
//   contour   a closed polygon in pixel coordinates; contours of one shape combine by the non-zero
//             rule, so a ring is an outer contour and an inner one wound the other way.
//
// The buffer is malloc'd so that a decoder's own buffer can be adopted without a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "book/color.h"

namespace pelmora {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using PixelBuffer = std::unique_ptr<std::uint8_t[], FreeDeleter>;

// The most pixels a picture may have: a decoder, a raster and the resampled copy of one must fit
// together in the engine's 4 GiB of WebAssembly memory, at up to 16 bytes a pixel while the
// largest (16-bit RGBA) files decode. A 1200 dpi scan of a whole letter page stays below it.
inline constexpr std::int64_t maxImagePixels = 150'000'000;

// "image too large: 26000 × 26000 pixels (at most 150000000)".
std::string imageTooLargeText(std::int64_t w, std::int64_t h);

// w × h × channels bytes for a picture of at most maxImagePixels, counted in 64 bits; throws
// std::length_error (imageTooLargeText) past the cap and std::invalid_argument below one pixel.
std::size_t pixelBytes(std::int64_t w, std::int64_t h, int channels);

class Raster {
public:
    // A black raster of w × h pixels; throws std::bad_alloc when the memory is not there,
    // std::invalid_argument for a size below one pixel and std::length_error past maxImagePixels.
    Raster(int w, int h);
    // Adopts a buffer of w × h × 3 bytes (a size that pixelBytes accepts).
    Raster(int w, int h, PixelBuffer pixels);

    int width() const { return w_; }
    int height() const { return h_; }
    std::size_t stride() const { return static_cast<std::size_t>(w_) * 3; }
    std::uint8_t* row(int y) { return pixels_.get() + stride() * static_cast<std::size_t>(y); }
    const std::uint8_t* row(int y) const { return pixels_.get() + stride() * static_cast<std::size_t>(y); }
    const std::uint8_t* data() const { return pixels_.get(); }
    std::uint8_t* data() { return pixels_.get(); }
    Rgb pixel(int x, int y) const;

private:
    int w_;
    int h_;
    PixelBuffer pixels_;
};

struct Point {
    double x;
    double y;
};
using Contour = std::vector<Point>;

// The rectangle [x, x + w) × [y, y + h), its edges anywhere between pixels.
void fillRectCoverage(Raster& raster, double x, double y, double w, double h, Rgb color);

// The shape of the contours (non-zero), with exact area coverage per pixel.
void fillContours(Raster& raster, const std::vector<Contour>& contours, Rgb color);

// A circle as a polygon fine enough that its edge strays less than a twentieth of a pixel.
Contour circleContour(double cx, double cy, double r, bool clockwise = true);

// Blends `colour` into n pixels starting at px, each with its own alpha (0…255).
void blendCoverageRow(std::uint8_t* px, const std::uint8_t* alpha, int n, Rgb color);

}  // namespace pelmora
