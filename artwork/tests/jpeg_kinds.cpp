// The libjpeg fixture writer and the kinds of JPEG the reader and decoder tests go through.
#include "jpeg_kinds.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace pelmora::testing {

// Each channel is a smooth sine-cosine field around 128 with a fine ripple, blended toward a flat
// colour (40 in channel 1, 210 in the others) inside discs of radius 11 repeating every 40 × 34
// pixels.
std::uint8_t photoSample(int x, int y, int c, int w, int h) {
    const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
    double s = 128 + 90 * std::sin(3.1 * u + 1.7 * c) * std::cos(2.3 * v - 0.4 * c);
    s += 18 * std::sin(x * 0.21 + y * 0.13 + c);  // fine texture
    // Saturated discs whose edges fall off over a few pixels, as a lens draws them.
    const double dx = x % 40 - 20.0, dy = y % 34 - 17.0;
    // Disc coverage falls from 1 to 0 over 2.5 pixels: 1 at distance 9.75 or less, 0.5 at 11, 0 at
    // 12.25 or more.
    const double cover = std::fmin(1.0, std::fmax(0.0, (11 - std::sqrt(dx * dx + dy * dy)) / 2.5 + 0.5));
    s = s * (1 - cover) + (c == 1 ? 40 : 210) * cover;
    // The ripple and texture can push the sample past 0..255, so it is clamped before rounding.
    return static_cast<std::uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, s))));
}

std::vector<std::uint8_t> writeJpeg(int w, int h, int channels, const std::vector<std::uint8_t>& samples,
                                    const JpegOptions& o) {
    const std::size_t rowBytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(channels);
    // Samples must hold exactly h rows of w × channels bytes; the scanline loop below reads that
    // many without checking.
    if (samples.size() != rowBytes * static_cast<std::size_t>(h)) throw std::invalid_argument("JPEG fixture: samples");
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer, libjpeg allocates the output itself with malloc and grows it, so it is
    // released with std::free once copied out.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = channels;
    // Any count other than 1 or 3 is written as CMYK.
    cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE : channels == 3 ? JCS_RGB : JCS_CMYK;
    // jpeg_set_defaults resets quality, sampling and coding choices, so every override has to come
    // after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, o.quality, TRUE);
    cinfo.write_Adobe_marker = o.adobeMarker ? TRUE : FALSE;
    // The defaults sample luma 2 × 2 against chroma (4:2:0); equal factors of 1 give 4:4:4.
    if (channels == 3 && !o.subsampled)
        for (int i = 0; i < 3; ++i) cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    cinfo.restart_in_rows = o.restartRows;
    cinfo.optimize_coding = o.optimized ? TRUE : FALSE;
    // The progressive script is built from the components and colour space set above, so it
    // follows them.
    if (o.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // jpeg_write_scanlines takes non-const rows but only reads them; next_scanline advances by
        // one per call.
        auto* row = const_cast<JSAMPLE*>(samples.data() + cinfo.next_scanline * rowBytes);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

std::vector<std::uint8_t> makeJpegKind(const JpegKind& k) {
    // Samples are interleaved by pixel, rows top to bottom, matching writeJpeg's layout.
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(k.w) * static_cast<std::size_t>(k.h) *
                                      static_cast<std::size_t>(k.channels));
    std::size_t i = 0;
    for (int y = 0; y < k.h; ++y)
        for (int x = 0; x < k.w; ++x)
            for (int c = 0; c < k.channels; ++c) samples[i++] = photoSample(x, y, c, k.w, k.h);
    // A CMYK kind carries Adobe's marker, as libjpeg writes one by default.
    return writeJpeg(k.w, k.h, k.channels, samples,
                     {.quality = k.quality,
                      .progressive = k.progressive,
                      .subsampled = k.subsampled,
                      .restartRows = k.restartRows,
                      .optimized = k.optimized,
                      .adobeMarker = k.channels == 4});
}

std::vector<JpegKind> jpegKinds() {
    std::vector<JpegKind> kinds;
    // Each kind starts from JpegKind's defaults (64 × 48, three channels, baseline 4:2:0, quality
    // 85), and the edit changes only what the kind's name says.
    const auto add = [&](std::string name, auto edit) {
        JpegKind k;
        k.name = std::move(name);
        edit(k);
        kinds.push_back(k);
    };
    add("baseline 4:2:0", [](JpegKind&) {});
    add("baseline 4:4:4", [](JpegKind& k) { k.subsampled = false; });
    add("optimised tables", [](JpegKind& k) { k.optimized = true; });
    add("progressive 4:2:0", [](JpegKind& k) { k.progressive = true; });
    // The comma operator sets both fields in one expression statement.
    add("progressive 4:4:4", [](JpegKind& k) { k.progressive = true, k.subsampled = false; });
    add("restart every MCU row", [](JpegKind& k) { k.restartRows = 1; });
    add("progressive with restarts", [](JpegKind& k) { k.progressive = true, k.restartRows = 2; });
    add("grey", [](JpegKind& k) { k.channels = 1; });
    add("grey progressive", [](JpegKind& k) { k.channels = 1, k.progressive = true; });
    add("CMYK", [](JpegKind& k) { k.channels = 4; });
    add("CMYK progressive", [](JpegKind& k) { k.channels = 4, k.progressive = true; });
    add("odd size 4:2:0", [](JpegKind& k) { k.w = 37, k.h = 23; });
    add("odd size progressive", [](JpegKind& k) { k.w = 61, k.h = 19, k.progressive = true; });
    add("one pixel", [](JpegKind& k) { k.w = 1, k.h = 1; });
    add("one row, wide", [](JpegKind& k) { k.w = 301, k.h = 1, k.progressive = true; });
    return kinds;
}

}  // namespace pelmora::testing
