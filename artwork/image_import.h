// Pictures into ImageAssets: import of PNG and JPEG files and resampling to a pixel size.
//
// Every asset made here is a JPEG. A file under a JPEG name (".jpg" or ".jpeg" at the end, any
// letter case) passes byte for byte, but for slack that decoders pass over with a warning (bytes
// after a scan's blocks, a missing end marker: jpeg_reader.h), which the kept copy leaves out;
// anything else is decoded, laid on white and encoded once at 0.92. Only encoded bytes outlive a
// call: decoded pictures and rasters are freed before it returns.
// The display handle (`url`) is the page's business; a resampled copy carries its source's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "book/book.h"

namespace pelmora {

// The one filter of the image-open dialogs: "Images" with png, jpg, jpeg.
std::span<const FileFilter> imageFileFilters();

inline constexpr double importQuality = 0.92;
inline constexpr double resampleQuality = 0.8;

// Whether the path names a JPEG: it ends in ".jpg" or ".jpeg", letters in any case.
bool isJpegName(std::string_view path);

// How much of a file kept as read (a JPEG name) importImageBytes checks: all of it, or only up to
// the frame header when checkImageBytes has already passed the very same bytes under the same
// path (or answered them), in this engine instance or another. Other files are checked by their conversion either way.
enum class ImportCheck { whole, checkedBefore };

// The asset for a file's bytes read from `path`. Throws DecodeError (the decoder's message) when the
// bytes do not decode and std::runtime_error("encode failed") when the encoder yields nothing.
ImageRef importImageBytes(std::string_view path, std::vector<std::uint8_t> bytes,
                          ImportCheck check = ImportCheck::whole);

// The part of importImageBytes' check that ImportCheck::checkedBefore leaves out: a JPEG name's
// scan data walked to its end. Throws the DecodeError importImageBytes would; does nothing for
// other names. Keeps nothing, so several checks can run beside one import, one per instance.
// Answers the bytes to import in place of the file's when they differ: the JPEG without its
// slack (jpeg_reader.h), as importImageBytes would keep it.
std::optional<std::vector<std::uint8_t>> checkImageBytes(std::string_view path, std::span<const std::uint8_t> bytes);

// A new asset of exactly w × h pixels: the picture scaled over white with the best smoothing, as a
// JPEG at resampleQuality, carrying the source's `url`. Throws std::invalid_argument for a size
// below one pixel, DecodeError or std::runtime_error("encode failed") as importImageBytes does.
ImageRef resampleImage(const ImageAsset& asset, int w, int h);

}  // namespace pelmora
