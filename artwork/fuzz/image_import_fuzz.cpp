// Any bytes imported under a JPEG name (IMPORT_PATH ".jpg") or a PNG name (".png") give an asset
// or a decoder's refusal: no crash, no other exception, no read or write out of bounds. What
// imports under a JPEG name is what the PDF writer embeds, with the same size, and holds no slack
// that a decoder would have to pass over (jpeg_reader.h); every asset
// decodes (stb, and our reduced scales, which read the coefficients that the import's check
// only walked) and resamples. A check followed by a header-only import of the bytes it answers
// fares as the whole import, to the same bytes.
//
// With PELMORA_FUZZ_DIRTY_HEAP set, every input is imported twice, each time after the heap was
// filled with a different byte and given back (run it with ASan's quarantine off so that the
// memory is reused at once): the two outcomes must be identical, byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "artwork/image_import.h"
#include "artwork/raster/codec.h"
#include "artwork/raster/jpeg_reader.h"
#include "artwork/raster/jpeg_reduced.h"
#include "pdf/writer/image_data.h"

namespace {

using namespace pelmora;

std::uint64_t hashOf(const std::uint8_t* p, std::size_t n, std::uint64_t h = 1469598103934665603ull) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

struct Outcome {
    std::string error;
    int w = 0, h = 0;
    std::uint64_t pixels = 0, resampled = 0;
    bool operator==(const Outcome&) const = default;
};

// Everything that follows a successful import must work: a trap otherwise.
void afterImport(const ImageAsset& asset, Outcome& out) {
    try {
        if (isJpegName(IMPORT_PATH)) {
            const JpegFrame frame = readJpegFrame(asset.bytes);
            if (frame.width != asset.pxW || frame.height != asset.pxH) __builtin_trap();
            if (readJpeg(asset.bytes).slack.any()) __builtin_trap();
        }
        const Raster decoded = decodeOnWhite(asset.bytes, asset.mime);
        if (decoded.width() != asset.pxW || decoded.height() != asset.pxH) __builtin_trap();
        out.pixels = hashOf(decoded.data(), static_cast<std::size_t>(decoded.width()) * decoded.height() * 3);
        // The reduced scales read the same data through the coefficients.
        for (const int d : {2, 4, 8}) {
            const Raster reduced = decodeJpegReduced(asset.bytes, d);
            if (reduced.width() != (asset.pxW + d - 1) / d || reduced.height() != (asset.pxH + d - 1) / d)
                __builtin_trap();
            out.pixels =
                hashOf(reduced.data(), static_cast<std::size_t>(reduced.width()) * reduced.height() * 3, out.pixels);
        }
        const ImageRef small = resampleImage(asset, asset.pxW > 48 ? 48 : asset.pxW, asset.pxH > 48 ? 48 : asset.pxH);
        out.resampled = hashOf(small->bytes.data(), small->bytes.size());
    } catch (...) {
        __builtin_trap();
    }
}

// The asset, or nothing with the refusal in `error`.
template <typename Import>
ImageRef attempt(Import&& import, std::string& error) {
    try {
        return import();
    } catch (const DecodeError& e) {
        error = e.what();
    } catch (const std::length_error& e) {
        error = e.what();  // past maxImagePixels
    } catch (const std::runtime_error& e) {
        if (std::strcmp(e.what(), "encode failed") != 0) throw;  // wider than a JPEG may be
        error = e.what();
    }
    return nullptr;
}

Outcome importOnce(const std::uint8_t* data, std::size_t size) {
    Outcome out;
    const std::vector<std::uint8_t> bytes(data, data + size);
    const ImageRef asset = attempt([&] { return importImageBytes(IMPORT_PATH, bytes); }, out.error);
    // Checked in one place and imported in another, the file fares as it does imported whole.
    std::string splitError;
    const ImageRef split = attempt(
        [&] {
            auto answered = checkImageBytes(IMPORT_PATH, bytes);
            return importImageBytes(IMPORT_PATH, answered ? std::move(*answered) : bytes, ImportCheck::checkedBefore);
        },
        splitError);
    if (splitError != out.error || !split != !asset) __builtin_trap();
    if (split && (split->pxW != asset->pxW || split->pxH != asset->pxH || split->bytes != asset->bytes))
        __builtin_trap();
    if (!asset) return out;
    out.w = asset->pxW;
    out.h = asset->pxH;
    afterImport(*asset, out);
    return out;
}

// Blocks of every size class up to 512 KiB (the pictures a fuzzed file can bring are small), filled
// and given back.
void dirtyHeap(std::uint8_t fill) {
    std::vector<void*> blocks;
    for (std::size_t size = 16; size <= (std::size_t{512} << 10); size *= 2)
        for (int i = 0; i < (size < 65536 ? 4 : 1); ++i) {
            void* p = std::malloc(size);
            if (!p) continue;
            std::memset(p, fill, size);
            blocks.push_back(p);
        }
    for (void* p : blocks) std::free(p);
}

const bool dirtyMode = std::getenv("PELMORA_FUZZ_DIRTY_HEAP") != nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!dirtyMode) {
        importOnce(data, size);
        return 0;
    }
    dirtyHeap(0x00);
    const Outcome clean = importOnce(data, size);
    dirtyHeap(0xA5);
    const Outcome dirty = importOnce(data, size);
    if (!(clean == dirty)) __builtin_trap();
    return 0;
}
