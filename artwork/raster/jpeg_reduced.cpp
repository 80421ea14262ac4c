// Decoding a JPEG at 1/2, 1/4 or 1/8 of its size from the coefficients the validating reader
// gives, for resampling and the grid's display copies.
#include "artwork/raster/jpeg_reduced.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "artwork/raster/jpeg_reader.h"
#include "artwork/raster/stb_idct.h"

namespace pelmora {
namespace {

// basis[x][u] = c(u) / 2 × cos((2x + 1) u π / 2n): the 8-point basis sampled at the centres of
// n groups of 8 / n pixels, so that a flat block keeps its level and the low frequencies their shape.
struct Basis {
    int n = 1;
    std::array<std::array<float, 8>, 8> at{};
};

const Basis& basisOf(int n) {
    static const std::array<Basis, 4> all = [] {
        std::array<Basis, 4> out{};
        for (std::size_t k = 0; k < 4; ++k) {
            Basis& b = out[k];
            b.n = 1 << k;
            for (int x = 0; x < b.n; ++x)
                for (int u = 0; u < b.n; ++u)
                    b.at[static_cast<std::size_t>(x)][static_cast<std::size_t>(u)] =
                        static_cast<float>((u == 0 ? std::numbers::sqrt2 / 2 : 1.0) / 2 *
                                           std::cos((2 * x + 1) * u * std::numbers::pi / (2 * b.n)));
        }
        return out;
    }();
    return all[static_cast<std::size_t>(n == 1 ? 0 : n == 2 ? 1 : n == 4 ? 2 : 3)];
}

// Rounded to the nearest level; clamped before it becomes an integer, since a made-up file's
// coefficients can take the sum far past any int.
inline std::uint8_t clampByte(float v) { return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }
inline std::uint8_t clampByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// One component's samples at the reduced scale: each block gives nx × ny of them, enough for
// the picture's grid where the component is subsampled (a 4:2:0 file's colour blocks are
// transformed at twice the size of its brightness blocks).
struct Plane {
    const Basis* bx = nullptr;
    const Basis* by = nullptr;
    int w = 0, h = 0;  // the padded block grid
    std::vector<std::uint8_t> samples;
};

// How many samples across a block to transform for `wanted` on the picture's grid: the largest
// of 1, 2, 4, 8 that divides it, so that what is left is a whole upsampling factor (sampling
// ratios of 3 exist).
int transformSize(int wanted) {
    for (const int n : {8, 4, 2})
        if (wanted % n == 0) return n;
    return 1;
}

// n × n samples from the block's lowest n × n frequencies. The basis is symmetric about
// the block's middle (basis[n − 1 − x][u] = ±basis[x][u], + for even u), so each output pair
// shares its even and odd sums. Rows past `rows` hold only zeros.
template <int n>
void reducedTransform(const std::int32_t* f, const Basis& basis, int rows, std::uint8_t* out, std::size_t stride) {
    float partial[n][n];  // [frequency row][sample column]
    for (int v = 0; v < rows; ++v) {
        const std::int32_t* fv = f + v * 8;
        for (int x = 0; x < n / 2; ++x) {
            const auto& b = basis.at[static_cast<std::size_t>(x)];
            float even = 0, odd = 0;
            for (int u = 0; u < n; u += 2) even += b[static_cast<std::size_t>(u)] * static_cast<float>(fv[u]);
            for (int u = 1; u < n; u += 2) odd += b[static_cast<std::size_t>(u)] * static_cast<float>(fv[u]);
            partial[v][x] = even + odd;
            partial[v][n - 1 - x] = even - odd;
        }
    }
    for (int y = 0; y < n / 2; ++y) {
        const auto& b = basis.at[static_cast<std::size_t>(y)];
        std::uint8_t* top = out + static_cast<std::size_t>(y) * stride;
        std::uint8_t* bottom = out + static_cast<std::size_t>(n - 1 - y) * stride;
        for (int x = 0; x < n; ++x) {
            float even = 0, odd = 0;
            for (int v = 0; v < rows; v += 2) even += b[static_cast<std::size_t>(v)] * partial[v][x];
            for (int v = 1; v < rows; v += 2) odd += b[static_cast<std::size_t>(v)] * partial[v][x];
            top[x] = clampByte(128 + even + odd);
            bottom[x] = clampByte(128 + even - odd);
        }
    }
}

// How many rows of the block's lowest nx × ny frequencies reach its last non-zero coefficient
// there, and whether that coefficient is the DC; most blocks end early.
struct Used {
    int rows = 0;
    bool onlyDc = false;
};

template <int nx, int ny>
Used usedOf(const std::int32_t* f) {
    Used used;
    for (int v = 0; v < ny; ++v) {
        std::int32_t any = 0;
        for (int u = 0; u < nx; ++u) any |= f[v * 8 + u];
        if (any) used.rows = v + 1;
    }
    std::int32_t ac = 0;
    for (int u = 1; u < nx; ++u) ac |= f[u];
    used.onlyDc = used.rows <= 1 && ac == 0;
    return used;
}

// The one level of a block whose only non-zero coefficient is its DC.
std::uint8_t dcLevel(const std::int32_t* f) { return clampByte(static_cast<float>(f[0]) / 8 + 128); }

void flatBlock(const std::int32_t* f, std::uint8_t* out, std::size_t stride, int nx, int ny) {
    const std::uint8_t level = dcLevel(f);
    for (int y = 0; y < ny; ++y)
        std::memset(out + static_cast<std::size_t>(y) * stride, level, static_cast<std::size_t>(nx));
}

// Dequantised coefficients of 8-bit pictures stay within ±1024 and half a quantiser step.
constexpr std::uint32_t kIntegerTransformLimit = 2048;

// A block at full size. The full decoder's integer transform stays inside an int for coefficients
// up to kIntegerTransformLimit, more than an 8-bit picture's ever are; a made-up file's larger ones
// take the float transform. One pass over the coefficients tells which way the block goes and
// narrows them for the integer transform (every full-size block of a picture comes here).
void fullBlock(const std::int32_t* f, const Basis& basis, std::uint8_t* out, std::size_t stride) {
    // Four coefficients at a time, in 128-bit vectors (SSE2 natively, SIMD128 in WebAssembly).
    using I32x4 = std::int32_t __attribute__((vector_size(16)));
    using U32x4 = std::uint32_t __attribute__((vector_size(16)));
    using I16x4 = std::int16_t __attribute__((vector_size(8)));
    constexpr std::uint32_t l = kIntegerTransformLimit;
    alignas(16) std::int16_t block[64];
    I32x4 ac{};
    U32x4 outside{};
    for (std::size_t i = 0; i < 16; ++i) {
        I32x4 v;
        std::memcpy(&v, f + 4 * i, sizeof v);
        ac |= i == 0 ? v & I32x4{0, -1, -1, -1} : v;
        outside |= __builtin_bit_cast(U32x4, __builtin_bit_cast(U32x4, v) + l > 2 * l);
        const I16x4 narrow = __builtin_convertvector(v, I16x4);
        std::memcpy(block + 4 * i, &narrow, sizeof narrow);
    }
    if ((ac[0] | ac[1] | ac[2] | ac[3]) == 0) return flatBlock(f, out, stride, 8, 8);
    if ((outside[0] | outside[1] | outside[2] | outside[3]) == 0)
        return stbInverseDct(out, static_cast<int>(stride), block);
    reducedTransform<8>(f, basis, usedOf<8, 8>(f).rows, out, stride);
}

template <int n>
void squareBlock(const std::int32_t* f, const Basis& basis, std::uint8_t* out, std::size_t stride) {
    if constexpr (n == 8) {
        return fullBlock(f, basis, out, stride);
    } else {
        const Used used = usedOf<n, n>(f);
        if (used.onlyDc) return flatBlock(f, out, stride, n, n);
        reducedTransform<n>(f, basis, used.rows, out, stride);
    }
}

void inverseDct(const std::int32_t* f, Plane& plane, int blockX, int blockY) {
    const int nx = plane.bx->n, ny = plane.by->n;
    const auto stride = static_cast<std::size_t>(plane.w);
    std::uint8_t* out =
        plane.samples.data() + static_cast<std::size_t>(blockY) * ny * stride + static_cast<std::size_t>(blockX) * nx;
    if (nx == ny) {
        switch (nx) {
            case 1: *out = dcLevel(f); return;
            case 2: return squareBlock<2>(f, *plane.bx, out, stride);
            case 4: return squareBlock<4>(f, *plane.bx, out, stride);
            case 8: return squareBlock<8>(f, *plane.bx, out, stride);
        }
    }
    // Sampling ratios of 3 (and 4) across but not down: each axis on its own basis.
    int rowsUsed = 0;
    for (int v = 0; v < ny; ++v)
        for (int u = 0; u < nx; ++u)
            if (f[v * 8 + u] != 0) rowsUsed = v + 1;
    float rows[8][8];
    for (int v = 0; v < rowsUsed; ++v)
        for (int x = 0; x < nx; ++x) {
            const auto& bx = plane.bx->at[static_cast<std::size_t>(x)];
            float s = 0;
            for (int u = 0; u < nx; ++u) s += bx[static_cast<std::size_t>(u)] * static_cast<float>(f[v * 8 + u]);
            rows[v][x] = s;
        }
    for (int y = 0; y < ny; ++y) {
        const auto& by = plane.by->at[static_cast<std::size_t>(y)];
        std::uint8_t* line = out + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < nx; ++x) {
            float s = 128;
            for (int v = 0; v < rowsUsed; ++v) s += by[static_cast<std::size_t>(v)] * rows[v][x];
            line[x] = clampByte(s);
        }
    }
}

// At half size a component sampled at half the resolution keeps every sample it has, one per
// pixel. The full decoder interpolates such samples to twice their number, 3/4 and 1/4 from the
// nearest two, and halving that weighs each sample by [1 6 1] / 8: so much softer are its
// colours, and so are these.
void soften(Plane& p, bool across) {
    const auto w = static_cast<std::size_t>(p.w), h = static_cast<std::size_t>(p.h);
    std::uint8_t* samples = p.samples.data();
    // Each row is written from samples it no longer overwrites (copies of itself and of the row
    // above, the row below not yet softened), in loops over plain pointers that the vectoriser
    // takes whole.
    if (across) {
        std::vector<std::uint8_t> line(w + 2);
        for (std::size_t y = 0; y < h; ++y) {
            std::uint8_t* row = samples + y * w;
            std::memcpy(line.data() + 1, row, w);
            line[0] = row[0];  // the edge sample stands in for its missing neighbour
            line[w + 1] = row[w - 1];
            const std::uint8_t* l = line.data();
            for (std::size_t i = 0; i < w; ++i)
                row[i] = static_cast<std::uint8_t>((l[i] + 6 * l[i + 1] + l[i + 2] + 4) >> 3);
        }
        return;
    }
    std::vector<std::uint8_t> above(samples, samples + w), here(w);
    for (std::size_t y = 0; y < h; ++y) {
        std::uint8_t* row = samples + y * w;
        std::memcpy(here.data(), row, w);
        const std::uint8_t* a = above.data();
        const std::uint8_t* m = here.data();
        const std::uint8_t* b = y + 1 < h ? row + w : here.data();
        for (std::size_t i = 0; i < w; ++i) row[i] = static_cast<std::uint8_t>((a[i] + 6 * m[i] + b[i] + 4) >> 3);
        std::swap(above, here);
    }
}

// The samples of one component on the picture's grid: each of its samples spans (hMax / h) ×
// (vMax / v) pixels; in between they are interpolated from the nearest two in each direction,
// centre to centre, as the full decoder's smooth upsampling does.
class Upsampler {
public:
    Upsampler(const Plane& plane, int validW, int validH, int fx, int fy, int outW)
        : plane_(plane), validW_(validW), validH_(validH), fx_(fx), fy_(fy) {
        if (fx_ == 1) return;
        x0_.resize(static_cast<std::size_t>(outW));
        wx_.resize(static_cast<std::size_t>(outW));
        for (int x = 0; x < outW; ++x) {
            const double s = (x + 0.5) / fx_ - 0.5;
            const int i = static_cast<int>(std::floor(s));
            x0_[static_cast<std::size_t>(x)] = i;
            wx_[static_cast<std::size_t>(x)] = static_cast<int>(std::lround((s - i) * 256));
        }
    }

    // Row y of the picture, outW samples: the plane's own row where the component is on the
    // picture's grid already, else interpolated into dst.
    const std::uint8_t* row(int y, int outW, std::uint8_t* dst) const {
        if (fx_ == 1 && fy_ == 1) return line(y);
        interpolate(y, outW, dst);
        return dst;
    }

private:
    void interpolate(int y, int outW, std::uint8_t* dst) const {
        const double s = (y + 0.5) / fy_ - 0.5;
        const int j = static_cast<int>(std::floor(s));
        const int wy = fy_ == 1 ? 0 : static_cast<int>(std::lround((s - j) * 256));
        const std::uint8_t* r0 = line(j);
        const std::uint8_t* r1 = line(j + 1);
        if (fx_ == 1) {
            for (int x = 0; x < outW; ++x)
                dst[x] = static_cast<std::uint8_t>((r0[x] * (256 - wy) + r1[x] * wy + 128) >> 8);
            return;
        }
        for (int x = 0; x < outW; ++x) {
            const int i = x0_[static_cast<std::size_t>(x)], wx = wx_[static_cast<std::size_t>(x)];
            const int a = std::clamp(i, 0, validW_ - 1), b = std::clamp(i + 1, 0, validW_ - 1);
            const int top = r0[a] * (256 - wx) + r0[b] * wx;
            const int bottom = r1[a] * (256 - wx) + r1[b] * wx;
            dst[x] = static_cast<std::uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
        }
    }

    const std::uint8_t* line(int j) const {
        return plane_.samples.data() + static_cast<std::size_t>(std::clamp(j, 0, validH_ - 1)) * plane_.w;
    }
    const Plane& plane_;
    int validW_, validH_, fx_, fy_;
    std::vector<int> x0_, wx_;
};

// Whether a three-component file holds R, G and B rather than YCbCr, as the full decoder tells
// them apart: components named R, G, B, or Adobe's marker saying no transform in a file that is
// not JFIF.
bool rgbCoded(const JpegLayout& frame) {
    const auto& c = frame.components;
    return c.size() == 3 &&
           ((c[0].id == 'R' && c[1].id == 'G' && c[2].id == 'B') || (frame.adobeTransform == 0 && !frame.jfif));
}

// Fixed-point YCbCr to RGB with the full decoder's constants and rounding.
constexpr int fixed(double v) { return static_cast<int>(v * 4096 + 0.5) << 8; }

inline void ycbcrToRgb(int y, int cb, int cr, std::uint8_t* out) {
    const int yf = (y << 20) + (1 << 19);
    cr -= 128;
    cb -= 128;
    const int r = (yf + cr * fixed(1.40200)) >> 20;
    const int g = (yf + cr * -fixed(0.71414) + ((cb * -fixed(0.34414)) & static_cast<int>(0xffff0000u))) >> 20;
    const int b = (yf + cb * fixed(1.77200)) >> 20;
    out[0] = clampByte(r);
    out[1] = clampByte(g);
    out[2] = clampByte(b);
}

// x × y / 255, rounded as the full decoder rounds it.
inline std::uint8_t blinn(int x, int y) {
    const int t = x * y + 128;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

}  // namespace

Raster decodeJpegReduced(std::span<const std::uint8_t> bytes, int denominator) {
    if (denominator != 2 && denominator != 4 && denominator != 8)
        throw std::invalid_argument("reduced scale other than 1/2, 1/4, 1/8");
    const int n8 = 8 / denominator;  // samples across a block of a component that is not subsampled
    std::vector<Plane> planes;
    const JpegBlockSink sink = [&](const JpegLayout& frame, int c, int bx, int by, const std::int32_t* f) {
        if (planes.empty()) {
            planes.resize(frame.components.size());
            for (std::size_t i = 0; i < planes.size(); ++i) {
                const JpegComponent& comp = frame.components[i];
                Plane& p = planes[i];
                p.bx = &basisOf(transformSize(n8 * frame.hMax / comp.h));
                p.by = &basisOf(transformSize(n8 * frame.vMax / comp.v));
                p.w = comp.blocksW * p.bx->n;
                p.h = comp.blocksH * p.by->n;
                p.samples.assign(static_cast<std::size_t>(p.w) * static_cast<std::size_t>(p.h), 128);
            }
        }
        inverseDct(f, planes[static_cast<std::size_t>(c)], bx, by);
    };
    const JpegLayout frame = readJpeg(bytes, &sink);
    if (denominator == 2)
        for (std::size_t i = 0; i < planes.size(); ++i) {
            const JpegComponent& c = frame.components[i];
            if (frame.hMax == 2 * c.h) soften(planes[i], true);
            if (frame.vMax == 2 * c.v) soften(planes[i], false);
        }

    const int outW = (frame.width + denominator - 1) / denominator;
    const int outH = (frame.height + denominator - 1) / denominator;
    Raster out(outW, outH);
    const std::size_t n = frame.components.size();
    std::vector<Upsampler> grids;
    grids.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const JpegComponent& c = frame.components[i];
        const Plane& p = planes[i];
        // What is left to bring the component to the picture's grid (only for sampling ratios
        // past what an 8-point transform holds), and the samples it really has.
        const int fx = n8 * frame.hMax / c.h / p.bx->n, fy = n8 * frame.vMax / c.v / p.by->n;
        const int validW = std::max(1, ((frame.width * c.h + frame.hMax - 1) / frame.hMax * p.bx->n + 7) / 8);
        const int validH = std::max(1, ((frame.height * c.v + frame.vMax - 1) / frame.vMax * p.by->n + 7) / 8);
        grids.emplace_back(p, std::min(validW, p.w), std::min(validH, p.h), fx, fy, outW);
    }
    const bool rgb = rgbCoded(frame);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(outW) * n);
    for (int y = 0; y < outH; ++y) {
        std::array<const std::uint8_t*, 4> at{};
        for (std::size_t i = 0; i < n; ++i)
            at[i] = grids[i].row(y, outW, rows.data() + i * static_cast<std::size_t>(outW));
        const std::uint8_t *c0 = at[0], *c1 = at[1], *c2 = at[2], *c3 = at[3];
        std::uint8_t* px = out.row(y);
        if (n == 1) {
            for (int x = 0; x < outW; ++x, px += 3) px[0] = px[1] = px[2] = c0[x];
        } else if (n == 3 && rgb) {
            for (int x = 0; x < outW; ++x, px += 3) px[0] = c0[x], px[1] = c1[x], px[2] = c2[x];
        } else if (n == 4 && frame.adobeTransform == 0) {
            for (int x = 0; x < outW; ++x, px += 3)
                px[0] = blinn(c0[x], c3[x]), px[1] = blinn(c1[x], c3[x]), px[2] = blinn(c2[x], c3[x]);
        } else if (n == 4 && frame.adobeTransform == 2) {  // YCCK
            for (int x = 0; x < outW; ++x, px += 3) {
                ycbcrToRgb(c0[x], c1[x], c2[x], px);
                for (int k = 0; k < 3; ++k) px[k] = blinn(255 - px[k], c3[x]);
            }
        } else {
            for (int x = 0; x < outW; ++x, px += 3) ycbcrToRgb(c0[x], c1[x], c2[x], px);
        }
    }
    return out;
}

bool hasJpegPlanes(const JpegLayout& frame) {
    const auto& c = frame.components;
    return c.size() == 1 || (c.size() == 3 && !rgbCoded(frame));
}

JpegPlanes decodeJpegPlanes(std::span<const std::uint8_t> bytes) {
    JpegPlanes out;
    const Basis& full = basisOf(8);
    const JpegBlockSink sink = [&](const JpegLayout& frame, int c, int bx, int by, const std::int32_t* f) {
        if (out.planes.empty()) {
            if (!hasJpegPlanes(frame)) throw std::invalid_argument("decodeJpegPlanes of a JPEG without planes");
            out.planes.resize(frame.components.size());
            for (std::size_t i = 0; i < out.planes.size(); ++i) {
                const JpegComponent& comp = frame.components[i];
                JpegPlane& p = out.planes[i];
                p.stride = static_cast<std::size_t>(comp.blocksW) * 8;
                // Not cleared: every block of the picture reaches the sink, so every sample that
                // covers the picture is written.
                p.samples.reset(new std::uint8_t[p.stride * static_cast<std::size_t>(comp.blocksH) * 8]);
            }
        }
        JpegPlane& p = out.planes[static_cast<std::size_t>(c)];
        fullBlock(f, full,
                  p.samples.get() + (static_cast<std::size_t>(by) * p.stride + static_cast<std::size_t>(bx)) * 8,
                  p.stride);
    };
    const JpegLayout frame = readJpeg(bytes, &sink);
    out.width = frame.width;
    out.height = frame.height;
    for (std::size_t i = 0; i < out.planes.size(); ++i) {
        const JpegComponent& c = frame.components[i];
        JpegPlane& p = out.planes[i];
        p.hs = frame.hMax / c.h;
        p.vs = frame.vMax / c.v;
        // The samples that cover the picture, as the full decoder counts them.
        p.w = (frame.width * c.h + frame.hMax - 1) / frame.hMax;
        p.h = (frame.height * c.v + frame.vMax - 1) / frame.vMax;
    }
    return out;
}

}  // namespace pelmora
