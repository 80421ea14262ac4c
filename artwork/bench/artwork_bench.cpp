// Milliseconds per template page, PNG import and resample, natively; the peak memory of the
// process at the end. Figures to compare with the WebAssembly build (engine/bench/artwork.cjs).
#include <benchmark/benchmark.h>
#include <stb/stb_image_write.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>

#include "artwork/image_import.h"
#include "artwork/raster/codec.h"
#include "artwork/raster/raster_surface.h"
#include "artwork/raster/resize.h"
#include "artwork/templates.h"

namespace pelmora {
namespace {

Book letterWithBleed() {
    Book book = newBook();
    book.bleed = true;
    book.title = "The Enchanted Garden";
    book.subtitle = "Fifty calm pages of flowers and vines";
    book.author = "Ada Wren";
    return book;
}

int year() { return 2026; }

// A colouring page: black rings on a transparent ground, as line art exported with alpha.
std::vector<std::uint8_t> lineArtPng(int w, int h) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = std::hypot(x - w / 2.0, y - h / 2.0) + 30 * std::sin(x * 0.01) * std::cos(y * 0.013);
            const double ink = std::fabs(std::fmod(d, 90.0) - 45) < 4 ? 1.0 : 0.0;
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = p[1] = p[2] = 0;
            p[3] = static_cast<std::uint8_t>(ink * 255);
        }
    std::vector<std::uint8_t> png;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(ctx);
            out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &png, w, h, 4, rgba.data(), w * 4);
    return png;
}

void renderTemplateUncached(benchmark::State& state, const char* kind) {
    const Book book = letterWithBleed();
    for (auto _ : state) {
        TemplateCache cache(year);  // a cache of its own: every round draws and encodes
        benchmark::DoNotOptimize(cache.render(kind, book, 24));
    }
}

void drawOnly(benchmark::State& state, const char* kind) {
    const Book book = letterWithBleed();
    const RasterSize size = templateRasterSize(book);
    for (auto _ : state) {
        RasterSurface s(size.w, size.h);
        drawTemplate(s, kind, book, 24, year);
        benchmark::DoNotOptimize(s.raster().data());
    }
}

void encodeOnly(benchmark::State& state, const char* kind) {
    const Book book = letterWithBleed();
    const RasterSize size = templateRasterSize(book);
    RasterSurface s(size.w, size.h);
    drawTemplate(s, kind, book, 24, year);
    for (auto _ : state) benchmark::DoNotOptimize(encodeJpeg(s.raster(), templateQuality));
}

void importPng(benchmark::State& state) {
    const auto png = lineArtPng(2550, 3300);
    for (auto _ : state) benchmark::DoNotOptimize(importImageBytes("/art/page.png", png));
    state.counters["png_MB"] = static_cast<double>(png.size()) / 1048576;
}

void resampleLarge(benchmark::State& state) {
    const ImageRef large = importImageBytes("/art/large.png", lineArtPng(5100, 6600));
    for (auto _ : state) benchmark::DoNotOptimize(resampleImage(*large, 2550, 3300));
}

void decodeLargeJpeg(benchmark::State& state) {
    const ImageRef large = importImageBytes("/art/large.png", lineArtPng(5100, 6600));
    for (auto _ : state) benchmark::DoNotOptimize(decodeOnWhite(large->bytes, large->mime));
}

void resizeOnly(benchmark::State& state) {
    const ImageRef large = importImageBytes("/art/large.png", lineArtPng(5100, 6600));
    const Raster source = decodeOnWhite(large->bytes, large->mime);
    for (auto _ : state) benchmark::DoNotOptimize(resizeRaster(source, 2550, 3300));
}

// The warm-up lets the heap grow to its working size before the figures count.
#define PAGE_BENCH(fn, kind) BENCHMARK_CAPTURE(fn, kind, #kind)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3)
PAGE_BENCH(renderTemplateUncached, lined);
PAGE_BENCH(renderTemplateUncached, grid);
PAGE_BENCH(renderTemplateUncached, dots);
PAGE_BENCH(renderTemplateUncached, title);
PAGE_BENCH(drawOnly, lined);
PAGE_BENCH(drawOnly, title);
PAGE_BENCH(encodeOnly, lined);
PAGE_BENCH(encodeOnly, grid);
BENCHMARK(importPng)->Unit(benchmark::kMillisecond);
BENCHMARK(resampleLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeLargeJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(resizeOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmora

int main(int argc, char** argv) {
    // Large pictures come and go in every round. Freed memory stays in the heap, as it stays in the
    // page's WebAssembly memory, so that the figures measure the work rather than the kernel's first
    // touch of freshly mapped pages.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("artwork_bench: peak memory of the process %.0f MB\n", static_cast<double>(usage.ru_maxrss) / 1024);
}
