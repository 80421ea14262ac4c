#include "jpeg_kinds.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace pelmora::testing {

std::uint8_t photoSample(int x, int y, int c, int w, int h) {
    const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
    double s = 128 + 90 * std::sin(3.1 * u + 1.7 * c) * std::cos(2.3 * v - 0.4 * c);
    s += 18 * std::sin(x * 0.21 + y * 0.13 + c);  // fine texture
    // Saturated discs whose edges fall off over a few pixels, as a lens draws them.
    const double dx = x % 40 - 20.0, dy = y % 34 - 17.0;
    const double cover = std::fmin(1.0, std::fmax(0.0, (11 - std::sqrt(dx * dx + dy * dy)) / 2.5 + 0.5));
    s = s * (1 - cover) + (c == 1 ? 40 : 210) * cover;
    return static_cast<std::uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, s))));
}

std::vector<std::uint8_t> makeJpegKind(const JpegKind& k) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(k.w);
    cinfo.image_height = static_cast<JDIMENSION>(k.h);
    cinfo.input_components = k.channels;
    cinfo.in_color_space = k.channels == 1 ? JCS_GRAYSCALE : k.channels == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, k.quality, TRUE);
    if (k.channels == 3 && !k.subsampled)
        for (int i = 0; i < 3; ++i) cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    cinfo.restart_in_rows = k.restartRows;
    cinfo.optimize_coding = k.optimized ? TRUE : FALSE;
    if (k.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(k.w) * static_cast<std::size_t>(k.channels));
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < k.w; ++x)
            for (int c = 0; c < k.channels; ++c)
                row[static_cast<std::size_t>(x * k.channels + c)] = photoSample(x, y, c, k.w, k.h);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

std::vector<JpegKind> jpegKinds() {
    std::vector<JpegKind> kinds;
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
