// Separable resampling in fixed point: rows are combined first (a vector-friendly loop over whole
// rows), then each combined row is filtered across, straight into the output; only one row of the
// intermediate is ever held.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

#include "artwork/raster/resize.h"

namespace pelmora {
namespace {

constexpr int kShift = 14;  // weights in units of 1/16384
constexpr int kOne = 1 << kShift;

// Mitchell–Netravali with B = C = 1/3: smooth, little ringing; for shrinking.
double mitchell(double x) {
    x = std::fabs(x);
    constexpr double b = 1.0 / 3, c = 1.0 / 3;
    if (x < 1) return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6;
    if (x < 2)
        return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x + (8 * b + 24 * c)) / 6;
    return 0;
}

// Catmull–Rom: interpolating, sharp; for growing.
double catmullRom(double x) {
    x = std::fabs(x);
    if (x < 1) return 1.5 * x * x * x - 2.5 * x * x + 1;
    if (x < 2) return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
    return 0;
}

// For each output position along one axis: the first source index and `taps` weights summing to
// exactly kOne. Positions beyond the source's edge take the edge sample.
struct Taps {
    int taps = 0;
    std::vector<int> first;
    std::vector<std::int32_t> weights;  // out × taps
    // Outputs [uniformFrom, uniformTo) take the same weights from windows one sample apart, as
    // where the size stays: filtering them across is one convolution along the row.
    int uniformFrom = 0, uniformTo = 0;
};

// The longest run of outputs around the middle one with its weights, their windows a sample apart.
void findUniform(Taps& t) {
    const auto out = static_cast<int>(t.first.size());
    const auto taps = static_cast<std::size_t>(t.taps);
    const auto same = [&](int a, int b) {
        return std::equal(&t.weights[static_cast<std::size_t>(a) * taps],
                          &t.weights[static_cast<std::size_t>(a + 1) * taps],
                          &t.weights[static_cast<std::size_t>(b) * taps]);
    };
    // Edges differ (their windows are clamped); the middle output stands for the run.
    const int mid = out / 2;
    int from = mid, to = mid + 1;
    while (from > 0 && t.first[static_cast<std::size_t>(from - 1)] == t.first[static_cast<std::size_t>(from)] - 1 &&
           same(from - 1, mid))
        --from;
    while (to < out && t.first[static_cast<std::size_t>(to)] == t.first[static_cast<std::size_t>(to - 1)] + 1 &&
           same(to, mid))
        ++to;
    if (to - from >= 16) t.uniformFrom = from, t.uniformTo = to;
}

// The same weights on the same source samples in the narrowest window that holds every output's
// non-zero ones: the window above is sized for the filter's whole support, of which the outer
// samples often get nothing (two of five when the size stays).
Taps withoutZeroTaps(Taps t, int in) {
    const auto out = t.first.size();
    std::vector<int> lo(out), hi(out);
    int span = 1;
    for (std::size_t i = 0; i < out; ++i) {
        const std::int32_t* w = &t.weights[i * static_cast<std::size_t>(t.taps)];
        int a = 0, b = t.taps - 1;
        while (a < b && w[a] == 0) ++a;
        while (b > a && w[b] == 0) --b;
        lo[i] = a;
        hi[i] = b;
        span = std::max(span, b - a + 1);
    }
    if (span == t.taps) return t;
    Taps c;
    c.taps = span;
    c.first.resize(out);
    c.weights.assign(out * static_cast<std::size_t>(span), 0);
    for (std::size_t i = 0; i < out; ++i) {
        const int wanted = t.first[i] + lo[i];
        const int start = std::min(wanted, in - span);  // the window stays inside the source
        for (int k = lo[i]; k <= hi[i]; ++k)
            c.weights[i * static_cast<std::size_t>(span) + static_cast<std::size_t>(k - lo[i] + wanted - start)] =
                t.weights[i * static_cast<std::size_t>(t.taps) + static_cast<std::size_t>(k)];
        c.first[i] = start;
    }
    return c;
}

// `scale` source samples per output sample; Mitchell where `shrink`, else Catmull–Rom.
Taps tapsFor(int in, int out, double scale, bool shrink) {
    const double widen = shrink ? scale : 1.0;
    const double support = 2 * widen;
    Taps t;
    t.taps = static_cast<int>(std::min<double>(in, std::ceil(support) * 2 + 1));
    // One weight per tap of each output position: counted in 64 bits, and held to what a picture
    // may have, which only a needle-thin picture shrunk to a dot or stretched along could pass.
    if (static_cast<std::int64_t>(out) * t.taps > maxImagePixels)
        throw std::length_error("resampling " + std::to_string(in) + " pixels to " + std::to_string(out) +
                                " along one side needs too many filter weights");
    t.first.resize(static_cast<std::size_t>(out));
    t.weights.assign(static_cast<std::size_t>(out) * t.taps, 0);
    std::vector<double> w(static_cast<std::size_t>(t.taps));
    for (int i = 0; i < out; ++i) {
        const double centre = (i + 0.5) * scale - 0.5;
        // The window of source samples the taps cover, kept inside the source.
        int first = static_cast<int>(std::floor(centre - support)) + 1;
        first = std::clamp(first, 0, in - t.taps);
        std::fill(w.begin(), w.end(), 0.0);
        double sum = 0;
        for (int j = static_cast<int>(std::floor(centre - support)) + 1;
             j <= static_cast<int>(std::ceil(centre + support)) - 1; ++j) {
            const double x = (j - centre) / widen;
            const double k = shrink ? mitchell(x) : catmullRom(x);
            if (k == 0) continue;
            const int at = std::clamp(std::clamp(j, 0, in - 1) - first, 0, t.taps - 1);
            w[static_cast<std::size_t>(at)] += k;
            sum += k;
        }
        std::int32_t* fixed = &t.weights[static_cast<std::size_t>(i) * t.taps];
        int total = 0, largest = 0;
        for (int k = 0; k < t.taps; ++k) {
            fixed[k] = static_cast<std::int32_t>(std::lround(w[static_cast<std::size_t>(k)] / sum * kOne));
            total += fixed[k];
            if (fixed[k] > fixed[largest]) largest = k;
        }
        fixed[largest] += kOne - total;  // a flat area stays exactly flat
        t.first[static_cast<std::size_t>(i)] = first;
    }
    Taps compact = withoutZeroTaps(std::move(t), in);
    findUniform(compact);
    return compact;
}

Taps tapsFor(int in, int out, int reducedBy) {
    const double scale = static_cast<double>(in) / out;
    // A source already reduced from a larger picture is shrunk as that picture would be, even where
    // this step alone keeps its size.
    return tapsFor(in, out, scale, scale * reducedBy > 1);
}

inline std::uint8_t toByte(std::int32_t acc) {
    const std::int32_t v = (acc + (kOne >> 1)) >> kShift;
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// One combined row filtered across into output pixels [x0, x1). The common tap counts get loops
// of their own length, which the compiler unrolls.
template <int fixedTaps>
void filterPixels(const Taps& across, const std::uint8_t* combined, std::uint8_t* dst, int x0, int x1) {
    const int taps = fixedTaps ? fixedTaps : across.taps;
    dst += static_cast<std::size_t>(x0) * 3;
    for (int x = x0; x < x1; ++x, dst += 3) {
        const std::int32_t* wx = &across.weights[static_cast<std::size_t>(x) * static_cast<std::size_t>(taps)];
        const std::uint8_t* src = combined + static_cast<std::size_t>(across.first[static_cast<std::size_t>(x)]) * 3;
        std::int32_t r = 0, g = 0, b = 0;
        for (int t = 0; t < taps; ++t, src += 3) {
            r += wx[t] * src[0];
            g += wx[t] * src[1];
            b += wx[t] * src[2];
        }
        dst[0] = toByte(r);
        dst[1] = toByte(g);
        dst[2] = toByte(b);
    }
}

// The uniform run: each output byte from the bytes of the same channel in the window, read
// straight along the row (a loop the vectoriser takes whole).
template <int taps>
void convolvePixels(const Taps& across, const std::uint8_t* combined, std::uint8_t* dst) {
    const std::size_t from = static_cast<std::size_t>(across.uniformFrom) * 3;
    const std::size_t to = static_cast<std::size_t>(across.uniformTo) * 3;
    const std::int32_t* weights = &across.weights[static_cast<std::size_t>(across.uniformFrom) * taps];
    std::int32_t wt[taps];
    for (int t = 0; t < taps; ++t) wt[t] = weights[t];
    const std::uint8_t* src =
        combined + static_cast<std::size_t>(across.first[static_cast<std::size_t>(across.uniformFrom)]) * 3 - from;
    for (std::size_t i = from; i < to; ++i) {
        std::int32_t acc = 0;
        for (int t = 0; t < taps; ++t) acc += wt[t] * src[i + static_cast<std::size_t>(t) * 3];
        dst[i] = toByte(acc);
    }
}

template <int fixedTaps>
void filterRowWith(const Taps& across, const std::uint8_t* combined, std::uint8_t* dst, int w) {
    if constexpr (fixedTaps != 0) {
        if (across.uniformTo > across.uniformFrom) {
            filterPixels<fixedTaps>(across, combined, dst, 0, across.uniformFrom);
            convolvePixels<fixedTaps>(across, combined, dst);
            filterPixels<fixedTaps>(across, combined, dst, across.uniformTo, w);
            return;
        }
    }
    filterPixels<fixedTaps>(across, combined, dst, 0, w);
}

void filterRow(const Taps& across, const std::uint8_t* combined, std::uint8_t* dst, int w) {
    switch (across.taps) {
        case 3: return filterRowWith<3>(across, combined, dst, w);
        case 4: return filterRowWith<4>(across, combined, dst, w);
        case 5: return filterRowWith<5>(across, combined, dst, w);
        case 7: return filterRowWith<7>(across, combined, dst, w);
        case 8: return filterRowWith<8>(across, combined, dst, w);
        default: return filterRowWith<0>(across, combined, dst, w);
    }
}

// One combined row of a single channel filtered across into output samples [x0, x1).
template <int fixedTaps>
void filterSamples(const Taps& across, const std::uint8_t* combined, std::uint8_t* dst, int x0, int x1) {
    const int taps = fixedTaps ? fixedTaps : across.taps;
    for (int x = x0; x < x1; ++x) {
        const std::int32_t* wx = &across.weights[static_cast<std::size_t>(x) * static_cast<std::size_t>(taps)];
        const std::uint8_t* src = combined + across.first[static_cast<std::size_t>(x)];
        std::int32_t acc = 0;
        for (int t = 0; t < taps; ++t) acc += wx[t] * src[t];
        dst[x] = toByte(acc);
    }
}

void filterSamples(const Taps& across, const std::uint8_t* combined, std::uint8_t* dst, int x0, int x1) {
    switch (across.taps) {
        case 3: return filterSamples<3>(across, combined, dst, x0, x1);
        case 4: return filterSamples<4>(across, combined, dst, x0, x1);
        case 5: return filterSamples<5>(across, combined, dst, x0, x1);
        case 7: return filterSamples<7>(across, combined, dst, x0, x1);
        case 8: return filterSamples<8>(across, combined, dst, x0, x1);
        default: return filterSamples<0>(across, combined, dst, x0, x1);
    }
}

#ifdef __wasm_simd128__
// WebAssembly's 128-bit vectors, where the engine runs: the same sums of the same products in
// 32 bits, and the same rounding and clamping, so the pixels are exactly the scalar loops'.

bool fitsInt16(const std::vector<std::int32_t>& weights) {
    return std::all_of(weights.begin(), weights.end(), [](std::int32_t w) { return w >= INT16_MIN && w <= INT16_MAX; });
}

// Four sums of kOne-scaled products to bytes: rounded, shifted and clamped to 0…255 as toByte does.
inline v128_t toBytes(v128_t a, v128_t b, v128_t c, v128_t d) {
    const v128_t half = wasm_i32x4_splat(kOne >> 1);
    const auto shifted = [&](v128_t v) { return wasm_i32x4_shr(wasm_i32x4_add(v, half), kShift); };
    return wasm_u8x16_narrow_i16x8(wasm_i16x8_narrow_i32x4(shifted(a), shifted(b)),
                                   wasm_i16x8_narrow_i32x4(shifted(c), shifted(d)));
}

// The rows `rows` combined with their weights, 16 bytes at a time; the rest by the scalar rule.
// Two rows at a time: their bytes interleaved, widened to 16 bits and dotted with the two weights
// give both products' sum in each 32-bit lane, one instruction where a multiply of each row is two
// (and much quicker than those in the web view's engine).
void combineRowsSimd(const std::uint8_t* const* rows, const std::int32_t* weights, int taps, std::uint8_t* out,
                     std::size_t bytes) {
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        v128_t a = wasm_i32x4_splat(0), b = a, c = a, d = a;
        const auto add = [&](v128_t low, v128_t high, v128_t w) {
            a = wasm_i32x4_add(a, wasm_i32x4_dot_i16x8(wasm_u16x8_extend_low_u8x16(low), w));
            b = wasm_i32x4_add(b, wasm_i32x4_dot_i16x8(wasm_u16x8_extend_high_u8x16(low), w));
            c = wasm_i32x4_add(c, wasm_i32x4_dot_i16x8(wasm_u16x8_extend_low_u8x16(high), w));
            d = wasm_i32x4_add(d, wasm_i32x4_dot_i16x8(wasm_u16x8_extend_high_u8x16(high), w));
        };
        int t = 0;
        for (; t + 2 <= taps; t += 2) {
            const v128_t s0 = wasm_v128_load(rows[t] + i), s1 = wasm_v128_load(rows[t + 1] + i);
            const v128_t w =
                wasm_i16x8_make(static_cast<std::int16_t>(weights[t]), static_cast<std::int16_t>(weights[t + 1]),
                                static_cast<std::int16_t>(weights[t]), static_cast<std::int16_t>(weights[t + 1]),
                                static_cast<std::int16_t>(weights[t]), static_cast<std::int16_t>(weights[t + 1]),
                                static_cast<std::int16_t>(weights[t]), static_cast<std::int16_t>(weights[t + 1]));
            add(wasm_i8x16_shuffle(s0, s1, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23),
                wasm_i8x16_shuffle(s0, s1, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31), w);
        }
        if (t < taps) {  // the last row of an odd count, beside zeros
            const v128_t s0 = wasm_v128_load(rows[t] + i), zero = wasm_i32x4_splat(0);
            const auto w0 = static_cast<std::int16_t>(weights[t]);
            const v128_t w = wasm_i16x8_make(w0, 0, w0, 0, w0, 0, w0, 0);
            add(wasm_i8x16_shuffle(s0, zero, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23),
                wasm_i8x16_shuffle(s0, zero, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31), w);
        }
        wasm_v128_store(out + i, toBytes(a, b, c, d));
    }
    for (; i < bytes; ++i) {
        std::int32_t acc = 0;
        for (int t = 0; t < taps; ++t) acc += weights[t] * rows[t][i];
        out[i] = toByte(acc);
    }
}

// Filtering across for windows of at most five pixels (15 bytes, one 16-byte load): per output
// pixel, for each pair of taps, the pair's R, G and B samples side by side as 16-bit lanes against
// the pair's weights, so that one dot product gives the three channels' sums of the pair.
struct AcrossSimd {
    int pairs = 0;
    std::vector<v128_t> weights;  // out × pairs: w[2p], w[2p+1] for R, G and B, then two zeros
};

constexpr int simdTapsAcross = 5;

std::optional<AcrossSimd> acrossSimd(const Taps& across) {
    if (across.taps > simdTapsAcross || !fitsInt16(across.weights)) return std::nullopt;
    AcrossSimd s;
    s.pairs = (across.taps + 1) / 2;
    const std::size_t out = across.first.size();
    s.weights.resize(out * static_cast<std::size_t>(s.pairs));
    for (std::size_t x = 0; x < out; ++x) {
        const std::int32_t* w = &across.weights[x * static_cast<std::size_t>(across.taps)];
        for (int p = 0; p < s.pairs; ++p) {
            const auto tap = [&](int t) { return static_cast<std::int16_t>(t < across.taps ? w[t] : 0); };
            const std::int16_t a = tap(2 * p), b = tap(2 * p + 1);
            s.weights[x * static_cast<std::size_t>(s.pairs) + static_cast<std::size_t>(p)] =
                wasm_i16x8_make(a, b, a, b, a, b, 0, 0);
        }
    }
    return s;
}

// Pair p's R, G and B samples of the window side by side as 16-bit lanes: byte 3t + c of the
// window is channel c of tap t, and index 16 picks a zero byte, as do those of a sixth tap's
// missing green and blue. Constant indices make a shuffle, which engines run far quicker than a
// swizzle by a vector of indices (in node the resize took a third less time).
template <int p>
inline v128_t pairSamples(v128_t window, v128_t zero) {
    constexpr int a = 6 * p, b = 6 * p + 3;
    return wasm_i8x16_shuffle(window, zero, a, 16, b, 16, a + 1, 16, b + 1, 16, a + 2, 16, b + 2, 16, 16, 16, 16, 16);
}

// Output pixels [x0, x1): each is written as four bytes, the fourth of which the next pixel
// overwrites, so the last pixel of a row is left to the scalar loop.
template <int pairs>
void filterPixelsSimd(const AcrossSimd& s, const Taps& across, const std::uint8_t* combined, std::uint8_t* dst, int x0,
                      int x1) {
    const v128_t zero = wasm_i32x4_splat(0);
    for (int x = x0; x < x1; ++x) {
        const v128_t window =
            wasm_v128_load(combined + static_cast<std::size_t>(across.first[static_cast<std::size_t>(x)]) * 3);
        const v128_t* w = &s.weights[static_cast<std::size_t>(x) * pairs];
        v128_t sum = wasm_i32x4_dot_i16x8(pairSamples<0>(window, zero), w[0]);
        if constexpr (pairs > 1) sum = wasm_i32x4_add(sum, wasm_i32x4_dot_i16x8(pairSamples<1>(window, zero), w[1]));
        if constexpr (pairs > 2) sum = wasm_i32x4_add(sum, wasm_i32x4_dot_i16x8(pairSamples<2>(window, zero), w[2]));
        const v128_t bytes = toBytes(sum, sum, sum, sum);
        wasm_v128_store32_lane(dst + static_cast<std::size_t>(x) * 3, bytes, 0);
    }
}

// A single channel filtered across with windows of at most eight samples: per output sample its
// window's eight samples widened to 16 bits against its eight weights (zeros past its taps), one
// dot product giving four partial sums; four outputs' partial sums are added up together.
struct PlaneAcrossSimd {
    std::vector<v128_t> weights;  // one vector of eight 16-bit weights per output sample
};

constexpr int simdTapsPlane = 8;

std::optional<PlaneAcrossSimd> planeAcrossSimd(const Taps& across) {
    if (across.taps > simdTapsPlane || !fitsInt16(across.weights)) return std::nullopt;
    PlaneAcrossSimd s;
    const std::size_t out = across.first.size();
    s.weights.resize(out);
    for (std::size_t x = 0; x < out; ++x) {
        alignas(16) std::int16_t w[8] = {};
        for (int t = 0; t < across.taps; ++t)
            w[t] = static_cast<std::int16_t>(
                across.weights[x * static_cast<std::size_t>(across.taps) + static_cast<std::size_t>(t)]);
        s.weights[x] = wasm_v128_load(w);
    }
    return s;
}

// Output samples [0, x1) in fours, x1 a multiple of four; each window is read as 16 bytes from
// its first sample, which the combined row's slack holds at its end.
void filterSamplesSimd(const PlaneAcrossSimd& s, const Taps& across, const std::uint8_t* combined, std::uint8_t* dst,
                       int x1) {
    const auto partial = [&](int x) {
        const v128_t window = wasm_v128_load(combined + across.first[static_cast<std::size_t>(x)]);
        return wasm_i32x4_dot_i16x8(wasm_u16x8_extend_low_u8x16(window), s.weights[static_cast<std::size_t>(x)]);
    };
    for (int x = 0; x < x1; x += 4) {
        const v128_t a = partial(x), b = partial(x + 1), c = partial(x + 2), d = partial(x + 3);
        // Lane sums: [a0 + a2, b0 + b2, a1 + a3, b1 + b3], then each output's four added up.
        const v128_t ab = wasm_i32x4_add(wasm_i32x4_shuffle(a, b, 0, 4, 1, 5), wasm_i32x4_shuffle(a, b, 2, 6, 3, 7));
        const v128_t cd = wasm_i32x4_add(wasm_i32x4_shuffle(c, d, 0, 4, 1, 5), wasm_i32x4_shuffle(c, d, 2, 6, 3, 7));
        const v128_t sums =
            wasm_i32x4_add(wasm_i32x4_shuffle(ab, cd, 0, 1, 4, 5), wasm_i32x4_shuffle(ab, cd, 2, 3, 6, 7));
        wasm_v128_store32_lane(dst + x, toBytes(sums, sums, sums, sums), 0);
    }
}

void filterPixelsSimd(const AcrossSimd& s, const Taps& across, const std::uint8_t* combined, std::uint8_t* dst, int x0,
                      int x1) {
    static_assert((simdTapsAcross + 1) / 2 == 3);
    switch (s.pairs) {
        case 1: return filterPixelsSimd<1>(s, across, combined, dst, x0, x1);
        case 2: return filterPixelsSimd<2>(s, across, combined, dst, x0, x1);
        default: return filterPixelsSimd<3>(s, across, combined, dst, x0, x1);
    }
}
#endif

// The pass down: for each output row, the source rows of its window combined with its weights into
// one row of `bytes` bytes, with room past it for the vector loads of a window at its end.
class CombinedRows {
public:
    CombinedRows(Taps taps, std::size_t bytes)
        : taps_(std::move(taps)),
          bytes_(bytes),
          acc_(bytes),
          combined_(bytes + 16),
          rows_(static_cast<std::size_t>(taps_.taps))
#ifdef __wasm_simd128__
          ,
          simd_(fitsInt16(taps_.weights))
#endif
    {
    }

    // The source rows output row y is combined from: [first(y), first(y) + taps()).
    int first(int y) const { return taps_.first[static_cast<std::size_t>(y)]; }
    int taps() const { return taps_.taps; }

    // Output row y's combined row, its source row j at rowAt(j).
    template <class RowAt>
    const std::uint8_t* combine(int y, const RowAt& rowAt) {
        const std::int32_t* wy = &taps_.weights[static_cast<std::size_t>(y) * static_cast<std::size_t>(taps_.taps)];
        for (int t = 0; t < taps_.taps; ++t)
            rows_[static_cast<std::size_t>(t)] = rowAt(taps_.first[static_cast<std::size_t>(y)] + t);
#ifdef __wasm_simd128__
        if (simd_) {
            combineRowsSimd(rows_.data(), wy, taps_.taps, combined_.data(), bytes_);
            return combined_.data();
        }
#endif
        std::fill(acc_.begin(), acc_.end(), 0);
        for (int t = 0; t < taps_.taps; ++t) {
            const std::int32_t weight = wy[t];
            if (weight == 0) continue;
            const std::uint8_t* src = rows_[static_cast<std::size_t>(t)];
            for (std::size_t i = 0; i < bytes_; ++i) acc_[i] += weight * src[i];
        }
        for (std::size_t i = 0; i < bytes_; ++i) combined_[i] = toByte(acc_[i]);
        return combined_.data();
    }

private:
    Taps taps_;
    std::size_t bytes_;
    std::vector<std::int32_t> acc_;
    std::vector<std::uint8_t> combined_;
    std::vector<const std::uint8_t*> rows_;
#ifdef __wasm_simd128__
    bool simd_;
#endif
};

}  // namespace

struct RowResizer::State {
    const Raster& source;
    int w;
    Taps across;
    CombinedRows down;
#ifdef __wasm_simd128__
    // The uniform run has a vector loop of its own.
    std::optional<AcrossSimd> simd;
#endif

    State(const Raster& s, int width, int h, int reducedBy)
        : source(s),
          w(width),
          across(tapsFor(s.width(), width, reducedBy)),
          down(tapsFor(s.height(), h, reducedBy), s.stride())
#ifdef __wasm_simd128__
          ,
          simd(across.uniformTo > across.uniformFrom ? std::nullopt : acrossSimd(across))
#endif
    {
    }
};

RowResizer::RowResizer(const Raster& source, int w, int h, int reducedBy) {
    if (w < 1 || h < 1) throw std::invalid_argument("resize below one pixel");
    pixelBytes(w, h, 3);  // a size past the cap fails before its filters are laid out
    state_ = std::make_unique<State>(source, w, h, reducedBy);
}

RowResizer::~RowResizer() = default;

void RowResizer::row(int y, std::uint8_t* out) {
    State& s = *state_;
    const std::uint8_t* combined = s.down.combine(y, [&](int j) { return s.source.row(j); });
#ifdef __wasm_simd128__
    if (s.simd) {
        filterPixelsSimd(*s.simd, s.across, combined, out, 0, s.w - 1);
        filterPixels<0>(s.across, combined, out, s.w - 1, s.w);
        return;
    }
#endif
    filterRow(s.across, combined, out, s.w);
}

Raster resizeRaster(const Raster& source, int w, int h, int reducedBy) {
    RowResizer resizer(source, w, h, reducedBy);
    // Every byte is written below, so the buffer is not cleared first.
    PixelBuffer pixels(static_cast<std::uint8_t*>(std::malloc(pixelBytes(w, h, 3))));
    if (!pixels) throw std::bad_alloc();
    Raster out(w, h, std::move(pixels));
    for (int y = 0; y < h; ++y) resizer.row(y, out.row(y));
    return out;
}

namespace {

// The one level of `n` samples, or -1 where they differ.
int oneLevel(const std::uint8_t* samples, std::size_t n) {
    using U8x16 = std::uint8_t __attribute__((vector_size(16)));
    U8x16 level, differs{};
    std::memset(&level, samples[0], sizeof level);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        U8x16 v;
        std::memcpy(&v, samples + i, sizeof v);
        differs |= v != level;
    }
    std::uint64_t halves[2];
    std::memcpy(halves, &differs, sizeof halves);
    if (halves[0] | halves[1]) return -1;
    for (; i < n; ++i)
        if (samples[i] != samples[0]) return -1;
    return samples[0];
}

}  // namespace

struct PlaneResizer::State {
    const std::uint8_t* samples;
    std::size_t stride;
    std::size_t inW;
    int w;
    Taps across;
    CombinedRows down;
#ifdef __wasm_simd128__
    std::optional<PlaneAcrossSimd> simd;
#endif
    // Each source row's one level, -1 where its samples differ, -2 until asked for.
    std::vector<std::int16_t> levels;

    State(const std::uint8_t* s, std::size_t rowStride, int inWidth, int inH, int outW, int outH, double scaleX,
          double scaleY)
        : samples(s),
          stride(rowStride),
          inW(static_cast<std::size_t>(inWidth)),
          w(outW),
          across(tapsFor(inWidth, outW, scaleX, scaleX > 1)),
          down(tapsFor(inH, outH, scaleY, scaleY > 1), static_cast<std::size_t>(inWidth))
#ifdef __wasm_simd128__
          ,
          simd(planeAcrossSimd(across))
#endif
          ,
          levels(static_cast<std::size_t>(inH), -2) {
    }

    const std::uint8_t* sourceRow(int j) const { return samples + stride * static_cast<std::size_t>(j); }

    int levelOf(int j) {
        std::int16_t& level = levels[static_cast<std::size_t>(j)];
        if (level == -2) level = static_cast<std::int16_t>(oneLevel(sourceRow(j), inW));
        return level;
    }

    // The one level of output row y where every source row it is made from has the same one, else
    // -1: the weights of every output sample sum to one, so that level is the row's throughout,
    // exactly as filtering gives it. A grey picture's chroma planes are such rows all through.
    int levelOfOutput(int y) {
        const int first = down.first(y);
        const int level = levelOf(first);
        if (level < 0) return -1;
        for (int t = 1; t < down.taps(); ++t)
            if (levelOf(first + t) != level) return -1;
        return level;
    }
};

PlaneResizer::PlaneResizer(const std::uint8_t* samples, std::size_t stride, int inW, int inH, int outW, int outH,
                           double scaleX, double scaleY) {
    if (outW < 1 || outH < 1 || inW < 1 || inH < 1) throw std::invalid_argument("resize below one pixel");
    pixelBytes(outW, outH, 1);  // a size past the cap fails before its filters are laid out
    state_ = std::make_unique<State>(samples, stride, inW, inH, outW, outH, scaleX, scaleY);
}

PlaneResizer::~PlaneResizer() = default;

void PlaneResizer::row(int y, std::uint8_t* out) {
    State& s = *state_;
    if (const int level = s.levelOfOutput(y); level >= 0) {
        std::memset(out, level, static_cast<std::size_t>(s.w));
        return;
    }
    const std::uint8_t* combined = s.down.combine(y, [&](int j) { return s.sourceRow(j); });
#ifdef __wasm_simd128__
    if (s.simd) {
        const int fours = s.w / 4 * 4;
        filterSamplesSimd(*s.simd, s.across, combined, out, fours);
        filterSamples(s.across, combined, out, fours, s.w);
        return;
    }
#endif
    filterSamples(s.across, combined, out, 0, s.w);
}

}  // namespace pelmora
