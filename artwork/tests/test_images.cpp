// Small PNG and JPEG fixtures encoded with stb, and stb's decode as the reader back.
#include "test_images.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <stdexcept>

namespace pelmora::testing {
namespace {

// stb's write callback: context is the Bytes passed as &out, and each chunk stb emits is appended
// in order, so the vector ends up holding the whole encoded file.
void append(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    const auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

// Row-major, top row first, keeping the first `channels` bytes of each Rgba: 4 for PNG keeps
// alpha, 3 for JPEG drops it. With w=2, h=1 and 3 channels the result is 6 bytes.
std::vector<std::uint8_t> pixels(int w, int h, const PixelFn& pixel, int channels) {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(w) * h * channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba p = pixel(x, y);
            out.insert(out.end(), p.begin(), p.begin() + channels);
        }
    return out;
}

}  // namespace

Bytes makePng(int w, int h, const PixelFn& pixel) {
    const auto px = pixels(w, h, pixel, 4);
    Bytes out;
    // The row stride is w*4 because the pixels are packed with no padding. A zero return from stb
    // becomes an exception.
    if (!stbi_write_png_to_func(append, &out, w, h, 4, px.data(), w * 4)) throw std::runtime_error("png fixture");
    return out;
}

Bytes makeJpeg(int w, int h, const PixelFn& pixel, int quality) {
    const auto px = pixels(w, h, pixel, 3);
    Bytes out;
    if (!stbi_write_jpg_to_func(append, &out, w, h, 3, px.data(), quality)) throw std::runtime_error("jpeg fixture");
    return out;
}

std::array<int, 3> Decoded::at(int x, int y) const {
    // Row-major with 3 bytes per pixel: for w=4, pixel (1,2) starts at (2*4+1)*3 = 27.
    const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

Decoded decodeRgb(const Bytes& bytes) {
    Decoded d;
    int channels = 0;
    // The final 3 asks stb to convert to RGB whatever the file holds; `channels` receives the
    // file's own count and is not used afterwards.
    stbi_uc* p = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &d.w, &d.h, &channels, 3);
    if (!p) throw std::runtime_error("undecodable test output");
    // The pixels are copied out before stb's buffer is freed, so the Decoded owns its data.
    d.rgb.assign(p, p + static_cast<std::size_t>(d.w) * d.h * 3);
    stbi_image_free(p);
    return d;
}

int firstQuantiser(const Bytes& jpeg) {
    // Starts after the two-byte start-of-image marker. The bound i+5 < size keeps jpeg[i+5]
    // readable. A byte that is not 0xff where a marker should be, or reaching the start of scan
    // (0xda) with no table yet, gives -1.
    for (std::size_t i = 2; i + 5 < jpeg.size();) {
        if (jpeg[i] != 0xff) return -1;
        const int marker = jpeg[i + 1];
        // Big-endian, counting its own two bytes, so the next marker is at i+2+length: bytes 00 43
        // give 67, and i advances by 69.
        const std::size_t length = static_cast<std::size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3];
        if (marker == 0xdb) return jpeg[i + 5];  // DQT: length, then precision/table id, then the table
        if (marker == 0xda) return -1;
        i += 2 + length;
    }
    return -1;
}

bool isJpegData(const Bytes& bytes) {
    // Checks only the start-of-image marker at the front and the end-of-image marker at the back.
    return bytes.size() > 4 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[bytes.size() - 2] == 0xff &&
           bytes[bytes.size() - 1] == 0xd9;
}

std::uint64_t fnv1a(const Bytes& bytes) {
    // The 64-bit FNV-1a offset basis and prime: xor each byte in, then multiply, wrapping modulo
    // 2^64. Empty input returns the basis.
    std::uint64_t h = 14695981039346656037ull;
    for (const std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

}  // namespace pelmora::testing
