// The baseline JPEG encoder: colour conversion, the DCT and Huffman coding, with a short cut for
// the flat blocks of a printed page.
#include "artwork/raster/jpeg_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace pelmora {
namespace {

// Natural (row-major) index of the k-th coefficient in zig-zag order.
constexpr std::array<std::uint8_t, 64> kZigZag = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                                  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                                  35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                                  58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The standard's example tables (ITU T.81 Annex K), in natural order.
constexpr std::array<std::uint8_t, 64> kLumaQuant = {
    16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
    69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99};
constexpr std::array<std::uint8_t, 64> kChromaQuant = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                                       24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                                       99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                                       99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

struct HuffmanSpec {
    std::array<std::uint8_t, 16> counts;  // codes of each length 1…16
    std::vector<std::uint8_t> values;
};

const HuffmanSpec kDcLuma{{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
const HuffmanSpec kDcChroma{{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
const HuffmanSpec kAcLuma{
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
     0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
     0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
     0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
     0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
     0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
     0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
     0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
     0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
const HuffmanSpec kAcChroma{
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
     0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
     0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
     0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
     0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
     0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
     0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
     0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
     0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};

struct Code {
    std::uint16_t bits = 0;
    std::uint8_t length = 0;
};
using CodeTable = std::array<Code, 256>;

CodeTable codesOf(const HuffmanSpec& huffman) {
    CodeTable table{};
    unsigned code = 0;
    std::size_t k = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < huffman.counts[static_cast<std::size_t>(length - 1)]; ++i)
            table[huffman.values[k++]] = {static_cast<std::uint16_t>(code++), static_cast<std::uint8_t>(length)};
        code <<= 1;
    }
    return table;
}

// The AAN transform's output scale per frequency, folded into the quantiser.
constexpr std::array<double, 8> kAanScale = {1.0, 1.387039845, 1.306562965, 1.175875602,
                                             1.0, 0.785694958, 0.541196100, 0.275899379};

struct Quantiser {
    std::array<std::uint8_t, 64> table;  // natural order, as written to the file
    std::array<float, 64> divisors;      // natural order: 1 / (q × scale(row) × scale(col) × 8)
};

Quantiser quantiserFor(const std::array<std::uint8_t, 64>& base, int quality) {
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    Quantiser q{};
    for (std::size_t i = 0; i < 64; ++i) {
        q.table[i] = static_cast<std::uint8_t>(std::clamp((base[i] * scale + 50) / 100, 1, 255));
        q.divisors[i] = static_cast<float>(1.0 / (q.table[i] * kAanScale[i / 8] * kAanScale[i % 8] * 8));
    }
    return q;
}

// Four floats or four 32-bit integers in one 128-bit vector (SSE2 natively, SIMD128 in
// WebAssembly), through the compiler's vector extensions. Every lane does the very operations of
// the scalar code in the same order, so the bytes do not depend on the vectors.
using F32x4 = float __attribute__((vector_size(16)));
using I32x4 = std::int32_t __attribute__((vector_size(16)));
using U8x16 = std::uint8_t __attribute__((vector_size(16)));

// The float AAN forward DCT on eight values, in place: eight samples, or eight rows of samples
// four columns at a time.
template <class T>
inline void fdct8(T& d0, T& d1, T& d2, T& d3, T& d4, T& d5, T& d6, T& d7) {
    const T t0 = d0 + d7, t7 = d0 - d7;
    const T t1 = d1 + d6, t6 = d1 - d6;
    const T t2 = d2 + d5, t5 = d2 - d5;
    const T t3 = d3 + d4, t4 = d3 - d4;
    const T t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
    d0 = t10 + t11;
    d4 = t10 - t11;
    const T z1 = (t12 + t13) * 0.707106781f;
    d2 = t13 + z1;
    d6 = t13 - z1;
    const T o10 = t4 + t5, o11 = t5 + t6, o12 = t6 + t7;
    const T z5 = (o10 - o12) * 0.382683433f;
    const T z2 = 0.541196100f * o10 + z5;
    const T z4 = 1.306562965f * o12 + z5;
    const T z3 = o11 * 0.707106781f;
    const T z11 = t7 + z3, z13 = t7 - z3;
    d5 = z13 + z2;
    d3 = z13 - z2;
    d1 = z11 + z4;
    d7 = z11 - z4;
}

// An 8 × 8 block of floats: row r is v[2r] (columns 0–3) and v[2r + 1] (columns 4–7).
struct Block {
    F32x4 v[16];
};

// The DCT down each column: eight rows, four columns at a time.
inline void fdctColumns(Block& b) {
    for (int half = 0; half < 2; ++half) {
        F32x4* c = b.v + half;
        fdct8(c[0], c[2], c[4], c[6], c[8], c[10], c[12], c[14]);
    }
}

inline void transpose4(F32x4& a, F32x4& b, F32x4& c, F32x4& d) {
    const F32x4 t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5), t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const F32x4 t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5), t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    b = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    c = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

inline void transpose(Block& b) {
    F32x4* v = b.v;
    transpose4(v[0], v[2], v[4], v[6]);
    transpose4(v[9], v[11], v[13], v[15]);
    transpose4(v[1], v[3], v[5], v[7]);
    transpose4(v[8], v[10], v[12], v[14]);
    for (int r = 0; r < 4; ++r) std::swap(v[2 * r + 1], v[2 * r + 8]);
}

// The 2D transform as the scalar code does it: each row across first, then each column down. A
// row's transform is a column's of the transposed block.
inline void fdct(Block& b) {
    transpose(b);
    fdctColumns(b);
    transpose(b);
    fdctColumns(b);
}

// A run of bits flushed in 32-bit words: one check per word finds a byte 0xFF, which must be
// followed by a zero byte in the scan data; words without one are written whole.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out), at_(out.size()) {}

    // Room for `bytes` more bytes of scan data, stuffing included.
    void reserve(std::size_t bytes) {
        if (out_.size() - at_ < bytes) out_.resize(std::max(out_.size() * 2, at_ + bytes));
    }

    // length up to 32; `bits` holds nothing above it.
    void put(std::uint32_t bits, int length) {
        acc_ = (acc_ << length) | bits;
        count_ += length;
        if (count_ >= 32) {
            count_ -= 32;
            word(static_cast<std::uint32_t>(acc_ >> count_));
        }
    }
    void put(const Code& c) { put(c.bits, c.length); }

    // Pads the last byte with one bits and gives the scan data its length in `out`.
    void finish() {
        reserve(8);
        if (count_ % 8) put(0x7fu >> (count_ % 8 - 1), 8 - count_ % 8);
        while (count_ > 0) {
            count_ -= 8;
            byte(static_cast<std::uint8_t>(acc_ >> count_));
        }
        out_.resize(at_);
    }

private:
    void byte(std::uint8_t b) {
        out_[at_++] = b;
        if (b == 0xff) out_[at_++] = 0;
    }
    void word(std::uint32_t w) {
        // A byte 0xFF in w is a zero byte in ~w.
        const std::uint32_t inverse = ~w;
        if (((inverse - 0x01010101u) & ~inverse & 0x80808080u) == 0) {
            out_[at_] = static_cast<std::uint8_t>(w >> 24);
            out_[at_ + 1] = static_cast<std::uint8_t>(w >> 16);
            out_[at_ + 2] = static_cast<std::uint8_t>(w >> 8);
            out_[at_ + 3] = static_cast<std::uint8_t>(w);
            at_ += 4;
            return;
        }
        for (int shift = 24; shift >= 0; shift -= 8) byte(static_cast<std::uint8_t>(w >> shift));
    }

    std::vector<std::uint8_t>& out_;
    std::size_t at_;
    std::uint64_t acc_ = 0;
    int count_ = 0;
};

// The most bytes one block's scan data takes, every byte stuffed: a DC code and 63 AC codes,
// each at most 16 bits with up to 11 bits of value.
constexpr std::size_t kMaxBlockBytes = 2 * (64 * 27 / 8 + 1);

// Halves away from zero, as lround, without the library call.
inline int roundToInt(float v) { return static_cast<int>(v + (v >= 0 ? 0.5f : -0.5f)); }

template <class To, class From>
inline To bitsAs(const From& v) {
    static_assert(sizeof(To) == sizeof(From));
    To out;
    std::memcpy(&out, &v, sizeof out);
    return out;
}

// The same on four lanes: v + ±0.5 with v's sign, truncated. A negative zero takes −0.5 where
// the scalar rule takes +0.5; both truncate to 0.
inline I32x4 roundToInt(F32x4 v) {
    const I32x4 sign = bitsAs<I32x4>(v) & I32x4{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    const I32x4 half = sign | I32x4{0x3f000000, 0x3f000000, 0x3f000000, 0x3f000000};  // ±0.5f
    return __builtin_convertvector(v + bitsAs<F32x4>(half), I32x4);
}

inline int bitLength(int v) { return static_cast<int>(std::bit_width(static_cast<unsigned>(v < 0 ? -v : v))); }

struct Component {
    const Quantiser* quant;
    const CodeTable* dc;
    const CodeTable* ac;
    int previousDc = 0;
};

// A code and the n low bits of the value it announces (a negative value as v − 1), as one run.
inline void putValue(BitWriter& w, const Code& code, int v, int n) {
    const auto bits = static_cast<std::uint32_t>(v < 0 ? v - 1 : v) & ((1u << n) - 1);
    w.put(static_cast<std::uint32_t>(code.bits) << n | bits, code.length + n);
}

void encodeDc(BitWriter& w, Component& c, int dc) {
    const int diff = dc - c.previousDc;
    c.previousDc = dc;
    const int n = bitLength(diff);
    putValue(w, (*c.dc)[static_cast<std::size_t>(n)], diff, n);
}

// A block whose 64 samples are all `value` (0…255 scale, before the level shift).
void encodeFlatBlock(BitWriter& w, Component& c, float value) {
    // The DC of a constant block is 8 × (value − 128); the other 63 coefficients are zero.
    const float dc = (value - 128) * 8 / c.quant->table[0];
    encodeDc(w, c, roundToInt(dc));
    w.put((*c.ac)[0x00]);  // end of block
}

// For each row of a block, the zig-zag positions of the columns set in a byte: entry [r][m] has
// bit k set where coefficient k in zig-zag order is in row r at a column whose bit is set in m.
using ZigZagRows = std::array<std::array<std::uint64_t, 256>, 8>;

const ZigZagRows& zigZagRows() {
    static const ZigZagRows table = [] {
        std::array<int, 64> zigZagOf{};  // natural index → zig-zag position
        for (std::size_t k = 0; k < 64; ++k) zigZagOf[kZigZag[k]] = static_cast<int>(k);
        ZigZagRows t{};
        for (std::size_t r = 0; r < 8; ++r)
            for (std::size_t m = 0; m < 256; ++m)
                for (std::size_t col = 0; col < 8; ++col)
                    if (m >> col & 1) t[r][m] |= std::uint64_t{1} << zigZagOf[r * 8 + col];
        return t;
    }();
    return table;
}

void encodeBlock(BitWriter& w, Component& c, Block& b /* level-shifted */) {
    fdct(b);
    alignas(16) std::int32_t natural[64];
    for (int i = 0; i < 16; ++i) {
        F32x4 divisors;
        std::memcpy(&divisors, &c.quant->divisors[static_cast<std::size_t>(i) * 4], sizeof divisors);
        const I32x4 q = roundToInt(b.v[i] * divisors);
        std::memcpy(&natural[i * 4], &q, sizeof q);
    }
    // Which coefficients are not zero, in zig-zag order: found four at a time in natural order,
    // then brought into zig-zag order a row (one byte of the mask) at a time.
    std::uint64_t naturalNonZero = 0;
    for (int i = 0; i < 16; ++i) {
        I32x4 q;
        std::memcpy(&q, &natural[i * 4], sizeof q);
        const I32x4 set = q != I32x4{0, 0, 0, 0};
        const auto bits = static_cast<std::uint64_t>((set[0] & 1) | (set[1] & 2) | (set[2] & 4) | (set[3] & 8));
        naturalNonZero |= bits << (4 * i);
    }
    const auto& rows = zigZagRows();
    std::uint64_t nonZero = 0;
    for (std::size_t r = 0; r < 8; ++r) nonZero |= rows[r][(naturalNonZero >> (8 * r)) & 0xff];
    encodeDc(w, c, natural[0]);
    nonZero &= ~std::uint64_t{1};
    int last = 0;
    while (nonZero) {
        const int k = std::countr_zero(nonZero);
        nonZero &= nonZero - 1;
        int run = k - last - 1;
        for (; run >= 16; run -= 16) w.put((*c.ac)[0xf0]);
        const int v = natural[kZigZag[static_cast<std::size_t>(k)]];
        const int n = bitLength(v);
        putValue(w, (*c.ac)[static_cast<std::size_t>(run << 4 | n)], v, n);
        last = k;
    }
    if (last != 63) w.put((*c.ac)[0x00]);
}

// Encodes the block of samples at `samples` (rows `stride` floats apart), or its DC alone when
// the samples are all equal.
void encodeSamples(BitWriter& w, Component& c, const float* samples, std::size_t stride) {
    Block b;
    for (std::size_t r = 0; r < 8; ++r) std::memcpy(&b.v[2 * r], samples + r * stride, 8 * sizeof(float));
    const F32x4 first{samples[0], samples[0], samples[0], samples[0]};
    I32x4 differs{};
    for (const F32x4& v : b.v) differs |= v != first;
    if (!(differs[0] | differs[1] | differs[2] | differs[3])) {
        encodeFlatBlock(w, c, samples[0]);
        return;
    }
    for (F32x4& v : b.v) v -= 128;
    encodeBlock(w, c, b);
}

template <class T>
inline void toYcc(T r, T g, T b, T& y, T& cb, T& cr) {
    y = 0.299f * r + 0.587f * g + 0.114f * b;
    cb = -0.168736f * r - 0.331264f * g + 0.5f * b + 128;
    cr = 0.5f * r - 0.418688f * g - 0.081312f * b + 128;
}

inline void toYcc(const std::uint8_t* p, float& y, float& cb, float& cr) { toYcc<float>(p[0], p[1], p[2], y, cb, cr); }

// Eight pixels from p (24 bytes) to luma and chroma, four at a time.
inline void toYcc8(const std::uint8_t* p, float* ys, float* cbs, float* crs) {
    U8x16 a, b{};
    std::memcpy(&a, p, 16);
    std::memcpy(&b, p + 16, 8);
    const F32x4 r[2] = {__builtin_convertvector(__builtin_shufflevector(a, b, 0, 3, 6, 9), F32x4),
                        __builtin_convertvector(__builtin_shufflevector(a, b, 12, 15, 18, 21), F32x4)};
    const F32x4 g[2] = {__builtin_convertvector(__builtin_shufflevector(a, b, 1, 4, 7, 10), F32x4),
                        __builtin_convertvector(__builtin_shufflevector(a, b, 13, 16, 19, 22), F32x4)};
    const F32x4 bl[2] = {__builtin_convertvector(__builtin_shufflevector(a, b, 2, 5, 8, 11), F32x4),
                         __builtin_convertvector(__builtin_shufflevector(a, b, 14, 17, 20, 23), F32x4)};
    for (int h = 0; h < 2; ++h) {
        F32x4 y, cb, cr;
        toYcc(r[h], g[h], bl[h], y, cb, cr);
        std::memcpy(ys + 4 * h, &y, sizeof y);
        std::memcpy(cbs + 4 * h, &cb, sizeof cb);
        std::memcpy(crs + 4 * h, &cr, sizeof cr);
    }
}

// The 8 × 8 average of each 2 × 2 of a 16 × 16 plane, in the scalar code's order of additions.
void downsample(const float* plane, float* block) {
    for (int j = 0; j < 8; ++j) {
        const float* top = plane + (2 * j) * 16;
        const float* bottom = top + 16;
        for (int h = 0; h < 2; ++h) {
            F32x4 t0, t1, b0, b1;
            std::memcpy(&t0, top + 8 * h, sizeof t0);
            std::memcpy(&t1, top + 8 * h + 4, sizeof t1);
            std::memcpy(&b0, bottom + 8 * h, sizeof b0);
            std::memcpy(&b1, bottom + 8 * h + 4, sizeof b1);
            const F32x4 avg =
                (__builtin_shufflevector(t0, t1, 0, 2, 4, 6) + __builtin_shufflevector(t0, t1, 1, 3, 5, 7) +
                 __builtin_shufflevector(b0, b1, 0, 2, 4, 6) + __builtin_shufflevector(b0, b1, 1, 3, 5, 7)) *
                0.25f;
            std::memcpy(block + j * 8 + 4 * h, &avg, sizeof avg);
        }
    }
}

void putU16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
}

void writeHeaders(std::vector<std::uint8_t>& out, int w, int h, bool subsample, const Quantiser& luma,
                  const Quantiser& chroma) {
    static constexpr std::uint8_t jfif[] = {0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F',
                                            0,    1,    1,    0,    0, 1,  0,   1,   0,   0};
    out.insert(out.end(), std::begin(jfif), std::end(jfif));
    for (int t = 0; t < 2; ++t) {
        const Quantiser& q = t == 0 ? luma : chroma;
        out.insert(out.end(), {0xff, 0xdb, 0, 67, static_cast<std::uint8_t>(t)});
        for (std::size_t k = 0; k < 64; ++k) out.push_back(q.table[kZigZag[k]]);
    }
    out.insert(out.end(), {0xff, 0xc0, 0, 17, 8});
    putU16(out, static_cast<unsigned>(h));
    putU16(out, static_cast<unsigned>(w));
    out.insert(out.end(), {3, 1, static_cast<std::uint8_t>(subsample ? 0x22 : 0x11), 0, 2, 0x11, 1, 3, 0x11, 1});
    const std::pair<std::uint8_t, const HuffmanSpec*> tables[] = {
        {0x00, &kDcLuma}, {0x10, &kAcLuma}, {0x01, &kDcChroma}, {0x11, &kAcChroma}};
    for (const auto& [id, huffman] : tables) {
        out.insert(out.end(), {0xff, 0xc4});
        putU16(out, static_cast<unsigned>(2 + 1 + 16 + huffman->values.size()));
        out.push_back(id);
        out.insert(out.end(), huffman->counts.begin(), huffman->counts.end());
        out.insert(out.end(), huffman->values.begin(), huffman->values.end());
    }
    out.insert(out.end(), {0xff, 0xda, 0, 12, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
}

// The rows of one band of MCUs, [y0, y0 + height) of the picture: straight from a raster, or the
// rows a row source made for it.
struct Band {
    const std::uint8_t* first;  // row y0
    std::size_t stride;
    int width;
    int height;
    const std::uint8_t* row(int y) const { return first + stride * static_cast<std::size_t>(y); }
};

// True when the n × n samples of `bytes` bytes each from column x of the band, clamped to it, all
// equal the first one.
bool flatArea(const Band& r, int x, int n, std::size_t bytes) {
    const std::uint8_t* first = r.row(0) + static_cast<std::size_t>(x) * bytes;
    const int x1 = std::min(x + n, r.width), y1 = std::min(n, r.height);
    std::uint8_t pattern[16 * 3];
    const std::size_t rowBytes = static_cast<std::size_t>(x1 - x) * bytes;
    for (std::size_t i = 0; i < rowBytes; i += bytes) std::memcpy(pattern + i, first, bytes);
    for (int yy = 0; yy < y1; ++yy)
        if (std::memcmp(r.row(yy) + static_cast<std::size_t>(x) * bytes, pattern, rowBytes) != 0) return false;
    return true;
}

// Encodes the 8 × 8 samples of one plane from column x and row y of the band, its last row and
// column repeated beyond it, or their DC alone when they are all equal: what encodeSamples gives
// for them as floats.
void encodeBytes(BitWriter& w, Component& c, const Band& band, int x, int y) {
    alignas(16) std::uint8_t bytes[64];
    for (int r = 0; r < 8; ++r) {
        const std::uint8_t* row = band.row(std::min(y + r, band.height - 1));
        if (x + 8 <= band.width) {
            std::memcpy(bytes + 8 * r, row + x, 8);
        } else {
            for (int i = 0; i < 8; ++i) bytes[8 * r + i] = row[std::min(x + i, band.width - 1)];
        }
    }
    U8x16 v[4], first;
    std::memcpy(v, bytes, sizeof v);
    std::memset(&first, bytes[0], sizeof first);
    U8x16 differs{};
    for (const U8x16& q : v) differs |= q != first;
    std::uint64_t halves[2];
    std::memcpy(halves, &differs, sizeof halves);
    if ((halves[0] | halves[1]) == 0) {
        encodeFlatBlock(w, c, bytes[0]);
        return;
    }
    Block b;
    for (int i = 0; i < 16; ++i) {
        using U8x4 = std::uint8_t __attribute__((vector_size(4)));
        U8x4 four;
        std::memcpy(&four, bytes + 4 * i, sizeof four);
        b.v[i] = __builtin_convertvector(four, F32x4) - 128;
    }
    encodeBlock(w, c, b);
}

// The n × n luma and chroma samples from column x of the band, the picture's last row and column
// repeated beyond it (the last band is the only one with fewer than n rows).
void gather(const Band& r, int x, int n, float* ys, float* cbs, float* crs) {
    if (x + n <= r.width && n <= r.height) {
        for (int j = 0; j < n; ++j) {
            const std::uint8_t* p = r.row(j) + static_cast<std::size_t>(x) * 3;
            for (int i = 0; i < n; i += 8) toYcc8(p + i * 3, ys + j * n + i, cbs + j * n + i, crs + j * n + i);
        }
        return;
    }
    for (int j = 0; j < n; ++j) {
        const std::uint8_t* row = r.row(std::min(j, r.height - 1));
        for (int i = 0; i < n; ++i) {
            const int xx = std::min(x + i, r.width - 1);
            toYcc(row + static_cast<std::size_t>(xx) * 3, ys[j * n + i], cbs[j * n + i], crs[j * n + i]);
        }
    }
}

// The band of `rows` rows from y0 (the MCU's height, or what is left of the picture).
using BandAt = std::function<Band(int y0, int rows)>;

// What the encoder takes its units from, a band of MCUs at a time: RGB rows, turned into luma and
// chroma (and the chroma averaged down where it is halved), or the three planes as they are.
// Each says whether the unit at column mx is of one colour (`key` telling colours apart, `ycc`
// that colour's luma and chroma), and else encodes the unit's blocks itself: luma, then Cb and Cr.
class RgbUnits {
public:
    RgbUnits(const BandAt& bandAt, int mcu) : bandAt_(bandAt), mcu_(mcu) {}
    void startBand(int y0, int rows) { band_ = bandAt_(y0, rows); }
    bool flat(int mx, std::uint8_t key[3], float ycc[3]) const {
        if (!flatArea(band_, mx, mcu_, 3)) return false;
        const std::uint8_t* first = band_.row(0) + static_cast<std::size_t>(mx) * 3;
        std::memcpy(key, first, 3);
        toYcc(first, ycc[0], ycc[1], ycc[2]);
        return true;
    }
    void encode(int mx, BitWriter& bits, Component& y, Component& cb, Component& cr) {
        if (mcu_ == 8) {
            gather(band_, mx, 8, ys_, cbBlock_, crBlock_);
            encodeSamples(bits, y, ys_, 8);
        } else {
            gather(band_, mx, 16, ys_, cbs_, crs_);
            downsample(cbs_, cbBlock_);
            downsample(crs_, crBlock_);
            for (int b = 0; b < 4; ++b) encodeSamples(bits, y, ys_ + (b / 2) * 8 * 16 + (b % 2) * 8, 16);
        }
        encodeSamples(bits, cb, cbBlock_, 8);
        encodeSamples(bits, cr, crBlock_, 8);
    }

private:
    const BandAt& bandAt_;
    int mcu_;
    Band band_{};
    alignas(16) float ys_[256], cbs_[256], crs_[256], cbBlock_[64], crBlock_[64];
};

// The planes' rows of a band are asked for once, luma then Cb then Cr, and kept for its units.
class PlaneUnits {
public:
    PlaneUnits(int w, int h, const PlaneRows& rows, bool halved)
        : rows_(rows), halved_(halved), w_(w), cw_(halved ? (w + 1) / 2 : w), ch_(halved ? (h + 1) / 2 : h) {}
    void startBand(int y0, int rows) {
        const int mcu = halved_ ? 16 : 8;
        luma_.resize(static_cast<std::size_t>(w_) * static_cast<std::size_t>(mcu));
        for (int y = 0; y < rows; ++y)
            rows_(0, y0 + y, luma_.data() + static_cast<std::size_t>(w_) * static_cast<std::size_t>(y));
        band_[0] = {luma_.data(), static_cast<std::size_t>(w_), w_, rows};
        const int c0 = halved_ ? y0 / 2 : y0, cRows = std::min(halved_ ? (rows + 1) / 2 : rows, ch_ - c0);
        for (int p = 1; p < 3; ++p) {
            auto& buffer = chroma_[p - 1];
            buffer.resize(static_cast<std::size_t>(cw_) * 8);
            for (int y = 0; y < cRows; ++y)
                rows_(p, c0 + y, buffer.data() + static_cast<std::size_t>(cw_) * static_cast<std::size_t>(y));
            band_[p] = {buffer.data(), static_cast<std::size_t>(cw_), cw_, cRows};
        }
    }
    bool flat(int mx, std::uint8_t key[3], float ycc[3]) const {
        const int cx = halved_ ? mx / 2 : mx;
        if (!flatArea(band_[0], mx, halved_ ? 16 : 8, 1) || !flatArea(band_[1], cx, 8, 1) ||
            !flatArea(band_[2], cx, 8, 1))
            return false;
        key[0] = band_[0].row(0)[mx];
        key[1] = band_[1].row(0)[cx];
        key[2] = band_[2].row(0)[cx];
        for (int c = 0; c < 3; ++c) ycc[c] = key[c];
        return true;
    }
    void encode(int mx, BitWriter& bits, Component& y, Component& cb, Component& cr) const {
        const int cx = halved_ ? mx / 2 : mx;
        if (halved_) {
            for (int b = 0; b < 4; ++b) encodeBytes(bits, y, band_[0], mx + (b % 2) * 8, (b / 2) * 8);
        } else {
            encodeBytes(bits, y, band_[0], mx, 0);
        }
        encodeBytes(bits, cb, band_[1], cx, 0);
        encodeBytes(bits, cr, band_[2], cx, 0);
    }

private:
    const PlaneRows& rows_;
    bool halved_;
    int w_, cw_, ch_;
    std::vector<std::uint8_t> luma_, chroma_[2];
    Band band_[3]{};
};

int percentOf(double quality) {
    return std::clamp(static_cast<int>(std::lround((std::isfinite(quality) ? quality : 0.92) * 100)), 1, 100);
}

template <class Units>
std::optional<std::vector<std::uint8_t>> encodeUnits(int w, int h, double quality, Units& units) {
    if (w > 65535 || h > 65535) return std::nullopt;
    const int q = percentOf(quality);
    const bool subsample = q <= 90;
    static const CodeTable dcLuma = codesOf(kDcLuma), acLuma = codesOf(kAcLuma);
    static const CodeTable dcChroma = codesOf(kDcChroma), acChroma = codesOf(kAcChroma);
    const Quantiser luma = quantiserFor(kLumaQuant, q), chroma = quantiserFor(kChromaQuant, q);

    std::vector<std::uint8_t> out;
    out.reserve(pixelBytes(w, h, 1) / 10 + 1024);
    writeHeaders(out, w, h, subsample, luma, chroma);
    BitWriter bits(out);
    Component y{&luma, &dcLuma, &acLuma}, cb{&chroma, &dcChroma, &acChroma}, cr{&chroma, &dcChroma, &acChroma};

    const int mcu = subsample ? 16 : 8;
    const int lumaBlocks = subsample ? 4 : 1;
    // A flat unit of the colour the previous blocks ended on codes every DC difference as zero:
    // always the same few bits (32 at most), written at once.
    const Code dc0Luma = dcLuma[0], eobLuma = acLuma[0], dc0Chroma = dcChroma[0], eobChroma = acChroma[0];
    std::uint64_t repeatBits = 0;
    int repeatLength = 0;
    auto append = [&](const Code& c) {
        repeatBits = (repeatBits << c.length) | c.bits;
        repeatLength += c.length;
    };
    for (int b = 0; b < lumaBlocks; ++b) {
        append(dc0Luma);
        append(eobLuma);
    }
    for (int b = 0; b < 2; ++b) {
        append(dc0Chroma);
        append(eobChroma);
    }
    // The colour of the last flat unit, while it is current.
    std::uint8_t repeatColor[3];
    bool repeating = false;

    const std::size_t mcuBytes = static_cast<std::size_t>(lumaBlocks + 2) * kMaxBlockBytes;
    for (int my = 0; my < h; my += mcu) {
        units.startBand(my, std::min(mcu, h - my));
        for (int mx = 0; mx < w; mx += mcu) {
            bits.reserve(mcuBytes);
            std::uint8_t key[3];
            float ycc[3];
            if (units.flat(mx, key, ycc)) {
                if (repeating && std::memcmp(repeatColor, key, 3) == 0) {
                    bits.put(static_cast<std::uint32_t>(repeatBits), repeatLength);
                    continue;
                }
                // One colour over the whole unit: every block is its DC alone.
                for (int b = 0; b < lumaBlocks; ++b) encodeFlatBlock(bits, y, ycc[0]);
                encodeFlatBlock(bits, cb, ycc[1]);
                encodeFlatBlock(bits, cr, ycc[2]);
                std::memcpy(repeatColor, key, 3);
                repeating = true;
                continue;
            }
            repeating = false;
            units.encode(mx, bits, y, cb, cr);
        }
    }
    bits.finish();
    out.insert(out.end(), {0xff, 0xd9});
    return out;
}

std::optional<std::vector<std::uint8_t>> encodeBands(int w, int h, double quality, const BandAt& bandAt) {
    RgbUnits units(bandAt, percentOf(quality) <= 90 ? 16 : 8);
    return encodeUnits(w, h, quality, units);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeBaselineJpeg(const Raster& raster, double quality) {
    return encodeBands(raster.width(), raster.height(), quality, [&](int y0, int rows) {
        return Band{raster.row(y0), raster.stride(), raster.width(), rows};
    });
}

std::optional<std::vector<std::uint8_t>> encodeBaselineJpeg(int w, int h, const RasterRows& rows, double quality) {
    if (w < 1 || h < 1) throw std::invalid_argument("encode below one pixel");
    const std::size_t stride = static_cast<std::size_t>(w) * 3;
    std::vector<std::uint8_t> buffer;
    return encodeBands(w, h, quality, [&](int y0, int count) {
        buffer.resize(stride * static_cast<std::size_t>(count));
        for (int y = 0; y < count; ++y) rows(y0 + y, buffer.data() + stride * static_cast<std::size_t>(y));
        return Band{buffer.data(), stride, w, count};
    });
}

bool jpegHalvesChroma(double quality) { return percentOf(quality) <= 90; }

std::optional<std::vector<std::uint8_t>> encodeBaselineJpegPlanes(int w, int h, const PlaneRows& rows, double quality) {
    if (w < 1 || h < 1) throw std::invalid_argument("encode below one pixel");
    PlaneUnits units(w, h, rows, jpegHalvesChroma(quality));
    return encodeUnits(w, h, quality, units);
}

}  // namespace pelmora
