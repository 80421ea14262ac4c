// A baseline JPEG encoder for rasters, quick on the flat areas that fill a printed page.
//
// The output is an ordinary baseline JFIF file: the standard's example quantisation tables scaled
// to the quality as the common encoders scale them (quality × 100 on their 1–100 scale), the
// standard's Huffman tables, 4:4:4 above quality 90 and 4:2:0 up to it. An 8 × 8 block whose
// samples are all equal has only its DC coefficient, so it is written without a transform; on a
// template page that is nearly every block.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "artwork/raster/raster.h"

namespace pelmora {

// quality from 0 to 1, clamped to the 1–100 scale; a value that is not a number counts as 0.92.
std::optional<std::vector<std::uint8_t>> encodeBaselineJpeg(const Raster& raster, double quality);

// Writes row y of a picture (w × 3 bytes, as a raster's) to `out`; asked for each row once, top
// to bottom.
using RasterRows = std::function<void(int y, std::uint8_t* out)>;

// The file the raster these rows make would give, without that raster ever being held: the encoder
// keeps the rows of one unit's height alone (16, or 8 above quality 90). Throws
// std::invalid_argument for a size below one pixel.
std::optional<std::vector<std::uint8_t>> encodeBaselineJpeg(int w, int h, const RasterRows& rows, double quality);

// Whether the encoder keeps chroma at half the resolution across and down (4:2:0) at this quality.
bool jpegHalvesChroma(double quality);

// Writes row y of one of a picture's planes to `out`: plane 0 is luma (w samples a row, h rows),
// 1 and 2 are Cb and Cr (the same, or ceil(w / 2) × ceil(h / 2) where jpegHalvesChroma). Asked for
// each row of each plane once, top to bottom.
using PlaneRows = std::function<void(int plane, int y, std::uint8_t* out)>;

// The file of a picture given as its luma and chroma planes, already at the encoder's sampling:
// nothing is converted or averaged down. Throws std::invalid_argument for a size below one pixel.
std::optional<std::vector<std::uint8_t>> encodeBaselineJpegPlanes(int w, int h, const PlaneRows& rows, double quality);

}  // namespace pelmora
