// Interior PDF builds against the floor of a writer that embeds JPEGs without re-encoding them:
// copying the same JPEG bytes into one buffer. Prints times, the ratio to that floor and the peak
// of heap memory the build adds, as a multiple of the JPEG bytes.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <random>

#include "artwork/image_import.h"
#include "artwork/templates.h"
#include "book/geometry.h"
#include "pdf/interior.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

// ---- heap accounting: every operator new of the process, by usable block size

namespace {
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* counted(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    const std::size_t now = liveBytes += malloc_usable_size(p);
    std::size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}
void uncounted(void* p) {
    if (!p) return;
    liveBytes -= malloc_usable_size(p);
    std::free(p);
}
}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace pelmora {
namespace {

using Clock = std::chrono::steady_clock;

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
}

// A grey-green picture with enough noise to weigh what a scanned colouring page weighs.
std::vector<std::uint8_t> noisyJpeg(int w, int h, int quality) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 3);
    std::mt19937 random(7);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(120 + (i / 3 % static_cast<std::size_t>(w)) / 40 + random() % 16);
    std::vector<std::uint8_t> out;
    stbi_write_jpg_to_func(appendBytes, &out, w, h, 3, pixels.data(), quality);
    return out;
}

// `count` distinct assets: one JPEG, each copy told apart by a comment segment after its SOI.
std::vector<ImageRef> distinctJpegs(int count, int w, int h, int quality) {
    const std::vector<std::uint8_t> base = noisyJpeg(w, h, quality);
    std::vector<ImageRef> out;
    for (int i = 0; i < count; ++i) {
        auto asset = std::make_shared<ImageAsset>();
        asset->id = "a" + std::to_string(i);
        asset->mime = "image/jpeg";
        asset->pxW = w;
        asset->pxH = h;
        const std::string note = "page " + std::to_string(i);
        const auto length = static_cast<std::uint8_t>(note.size() + 2);
        asset->bytes = {0xFF, 0xD8, 0xFF, 0xFE, 0, length};
        asset->bytes.insert(asset->bytes.end(), note.begin(), note.end());
        asset->bytes.insert(asset->bytes.end(), base.begin() + 2, base.end());
        out.push_back(std::move(asset));
    }
    return out;
}

std::size_t totalBytes(const std::vector<ImageRef>& assets) {
    std::size_t total = 0;
    for (const ImageRef& a : assets) total += a->bytes.size();
    return total;
}

Book bookOf(const std::vector<ImageRef>& assets) {
    Book book = newBook();
    for (const ImageRef& asset : assets) {
        Page page;
        page.id = asset->id;
        page.kind = "image";
        page.image = asset;
        book.pages.push_back(page);
    }
    return book;
}

const std::vector<ImageRef>& letterJpegs() {
    static const std::vector<ImageRef> assets = distinctJpegs(200, 2550, 3300, 90);
    return assets;
}

std::vector<std::uint8_t> copyIntoOneBuffer(const std::vector<ImageRef>& assets) {
    std::vector<std::uint8_t> out;
    out.reserve(totalBytes(assets));
    for (const ImageRef& a : assets) out.insert(out.end(), a->bytes.begin(), a->bytes.end());
    return out;
}

// Runs `work` once per iteration, timing it by hand (its result is dropped after the clock stops,
// as the caller would keep it), and reports the heap it added at its peak against `jpegBytes`.
// With `assets`, every iteration also copies their bytes into one buffer, the floor, right before
// the work, so that both see the same load on the machine; the fastest of each gives the ratio.
template <class Work>
void measure(benchmark::State& state, std::size_t jpegBytes, Work work, const std::vector<ImageRef>* assets = nullptr) {
    double best = 1e9, bestCopy = 1e9;
    std::size_t peakAdded = 0;
    for (auto _ : state) {
        if (assets) {
            const auto start = Clock::now();
            auto copy = copyIntoOneBuffer(*assets);
            bestCopy = std::min(bestCopy, std::chrono::duration<double>(Clock::now() - start).count());
            benchmark::DoNotOptimize(copy.data());
        }
        const std::size_t before = liveBytes.load();
        peakBytes = before;
        const auto start = Clock::now();
        auto result = work();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(result);
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
        peakAdded = std::max(peakAdded, peakBytes.load() - before);
    }
    if (assets) state.counters["best_x_copy"] = best / bestCopy;
    state.counters["jpeg_MB"] = static_cast<double>(jpegBytes) / 1e6;
    state.counters["peak_x_jpeg"] = static_cast<double>(peakAdded) / static_cast<double>(jpegBytes);
}

void BM_CopyJpegBytes(benchmark::State& state) {
    const auto& assets = letterJpegs();
    measure(state, totalBytes(assets), [&] { return copyIntoOneBuffer(assets); });
}

// 200 distinct 2550 × 3300 JPEGs, no resampling, the file made into one buffer.
void BM_Interior200Jpegs(benchmark::State& state) {
    const auto& assets = letterJpegs();
    const Book book = bookOf(assets);
    measure(
        state, totalBytes(assets),
        [&] {
            return buildInteriorPdf(book, {"kdp", {}, {}}).toVector();
        },
        &assets);
}

// The same, the file handed piece by piece to a sink (a file or a transfer) instead of one buffer.
void BM_Interior200JpegsToSink(benchmark::State& state) {
    const auto& assets = letterJpegs();
    const Book book = bookOf(assets);
    measure(
        state, totalBytes(assets),
        [&] {
            std::size_t written = 0;
            buildInteriorPdf(book, {"kdp", {}, {}}).writeTo([&](const std::uint8_t*, std::size_t n) { written += n; });
            return written;
        },
        &assets);
}

// 600 pages: 300 lined pages sharing one rendering, each followed by a page without art.
void BM_Interior600Template(benchmark::State& state) {
    Book book = newBook();
    for (int i = 0; i < 600; ++i) {
        Page page;
        page.id = "t" + std::to_string(i);
        page.kind = "template";
        if (i % 2 == 0) page.templateKind = "lined";
        book.pages.push_back(page);
    }
    const ImageRef rendering = renderTemplate("lined", book, printPageCount(book));  // drawn once, before timing
    measure(state, rendering->bytes.size(), [&] { return buildInteriorPdf(book, {"kdp", {}, {}}).toVector(); });
}

// Digital mode with 5100 × 6600 art: every image is resampled to 2550 × 3300 before embedding.
void BM_InteriorResampleHeavy(benchmark::State& state) {
    static const std::vector<ImageRef> assets = distinctJpegs(static_cast<int>(state.range(0)), 5100, 6600, 85);
    const Book book = bookOf(assets);
    measure(state, totalBytes(assets), [&] {
        return buildInteriorPdf(book, {"digital", resampleImage, {}}).toVector();
    });
}

BENCHMARK(BM_CopyJpegBytes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Interior200Jpegs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_Interior200JpegsToSink)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Interior600Template)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InteriorResampleHeavy)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace pelmora

BENCHMARK_MAIN();
