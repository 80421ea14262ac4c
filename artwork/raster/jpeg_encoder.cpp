// The baseline JPEG encoder: colour conversion, the DCT and Huffman coding, with a short cut for
// the flat blocks of a printed page.
#include "artwork/raster/jpeg_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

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

// The float AAN forward DCT on one row or column of eight samples, `stride` apart.
inline void fdct8(float* d, int stride) {
    float* p[8];
    for (int i = 0; i < 8; ++i) p[i] = d + i * stride;
    const float t0 = *p[0] + *p[7], t7 = *p[0] - *p[7];
    const float t1 = *p[1] + *p[6], t6 = *p[1] - *p[6];
    const float t2 = *p[2] + *p[5], t5 = *p[2] - *p[5];
    const float t3 = *p[3] + *p[4], t4 = *p[3] - *p[4];
    const float t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
    *p[0] = t10 + t11;
    *p[4] = t10 - t11;
    const float z1 = (t12 + t13) * 0.707106781f;
    *p[2] = t13 + z1;
    *p[6] = t13 - z1;
    const float o10 = t4 + t5, o11 = t5 + t6, o12 = t6 + t7;
    const float z5 = (o10 - o12) * 0.382683433f;
    const float z2 = 0.541196100f * o10 + z5;
    const float z4 = 1.306562965f * o12 + z5;
    const float z3 = o11 * 0.707106781f;
    const float z11 = t7 + z3, z13 = t7 - z3;
    *p[5] = z13 + z2;
    *p[3] = z13 - z2;
    *p[1] = z11 + z4;
    *p[7] = z11 - z4;
}

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // length up to 32.
    void put(std::uint64_t bits, int length) {
        acc_ = (acc_ << length) | (bits & ((std::uint64_t{1} << length) - 1));
        count_ += length;
        while (count_ >= 8) {
            count_ -= 8;
            const auto byte = static_cast<std::uint8_t>(acc_ >> count_);
            out_.push_back(byte);
            if (byte == 0xff) out_.push_back(0);  // a data 0xFF is followed by a zero byte
        }
    }
    void put(const Code& c) { put(c.bits, c.length); }

    // Pads the last byte with one bits.
    void flush() {
        if (count_ > 0) put(0x7f, 8 - count_);
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint64_t acc_ = 0;
    int count_ = 0;
};

// Halves away from zero, as lround, without the library call.
inline int roundToInt(float v) { return static_cast<int>(v + (v >= 0 ? 0.5f : -0.5f)); }

inline int bitLength(int v) { return static_cast<int>(std::bit_width(static_cast<unsigned>(v < 0 ? -v : v))); }

struct Component {
    const Quantiser* quant;
    const CodeTable* dc;
    const CodeTable* ac;
    int previousDc = 0;
};

void encodeDc(BitWriter& w, Component& c, int dc) {
    const int diff = dc - c.previousDc;
    c.previousDc = dc;
    const int n = bitLength(diff);
    w.put((*c.dc)[static_cast<std::size_t>(n)]);
    if (n) w.put(static_cast<unsigned>(diff < 0 ? diff - 1 : diff), n);
}

// A block whose 64 samples are all `value` (0…255 scale, before the level shift).
void encodeFlatBlock(BitWriter& w, Component& c, float value) {
    // The DC of a constant block is 8 × (value − 128); the other 63 coefficients are zero.
    const float dc = (value - 128) * 8 / c.quant->table[0];
    encodeDc(w, c, roundToInt(dc));
    w.put((*c.ac)[0x00]);  // end of block
}

void encodeBlock(BitWriter& w, Component& c, float* samples /* 64, level-shifted */) {
    for (int row = 0; row < 8; ++row) fdct8(samples + row * 8, 1);
    for (int col = 0; col < 8; ++col) fdct8(samples + col, 8);
    int coeff[64];
    for (std::size_t k = 0; k < 64; ++k) {
        const std::size_t i = kZigZag[k];
        coeff[k] = roundToInt(samples[i] * c.quant->divisors[i]);
    }
    encodeDc(w, c, coeff[0]);
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        const int v = coeff[k];
        if (v == 0) {
            ++run;
            continue;
        }
        while (run >= 16) {
            w.put((*c.ac)[0xf0]);
            run -= 16;
        }
        const int n = bitLength(v);
        w.put((*c.ac)[static_cast<std::size_t>(run << 4 | n)]);
        w.put(static_cast<unsigned>(v < 0 ? v - 1 : v), n);
        run = 0;
    }
    if (run > 0) w.put((*c.ac)[0x00]);
}

// Encodes a block of samples, or its DC alone when the samples are all equal.
void encodeSamples(BitWriter& w, Component& c, float* samples) {
    const float first = samples[0];
    bool flat = true;
    for (int i = 1; i < 64 && flat; ++i) flat = samples[i] == first;
    if (flat) {
        encodeFlatBlock(w, c, first);
        return;
    }
    for (int i = 0; i < 64; ++i) samples[i] -= 128;
    encodeBlock(w, c, samples);
}

inline void toYcc(const std::uint8_t* p, float& y, float& cb, float& cr) {
    const float r = p[0], g = p[1], b = p[2];
    y = 0.299f * r + 0.587f * g + 0.114f * b;
    cb = -0.168736f * r - 0.331264f * g + 0.5f * b + 128;
    cr = 0.5f * r - 0.418688f * g - 0.081312f * b + 128;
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

// True when the n × n pixels from (x, y), clamped to the raster, all equal the first one.
bool flatArea(const Raster& r, int x, int y, int n) {
    const std::uint8_t* first = r.row(y) + static_cast<std::size_t>(x) * 3;
    const int x1 = std::min(x + n, r.width()), y1 = std::min(y + n, r.height());
    std::uint8_t pattern[16 * 3];
    const std::size_t rowBytes = static_cast<std::size_t>(x1 - x) * 3;
    for (std::size_t i = 0; i < rowBytes; i += 3) std::memcpy(pattern + i, first, 3);
    for (int yy = y; yy < y1; ++yy)
        if (std::memcmp(r.row(yy) + static_cast<std::size_t>(x) * 3, pattern, rowBytes) != 0) return false;
    return true;
}

// The n × n luma and chroma samples from (x, y), the raster's last row and column repeated beyond it.
void gather(const Raster& r, int x, int y, int n, float* ys, float* cbs, float* crs) {
    if (x + n <= r.width() && y + n <= r.height()) {
        for (int j = 0; j < n; ++j) {
            const std::uint8_t* p = r.row(y + j) + static_cast<std::size_t>(x) * 3;
            for (int i = 0; i < n; ++i, p += 3) toYcc(p, ys[j * n + i], cbs[j * n + i], crs[j * n + i]);
        }
        return;
    }
    for (int j = 0; j < n; ++j) {
        const std::uint8_t* row = r.row(std::min(y + j, r.height() - 1));
        for (int i = 0; i < n; ++i) {
            const int xx = std::min(x + i, r.width() - 1);
            toYcc(row + static_cast<std::size_t>(xx) * 3, ys[j * n + i], cbs[j * n + i], crs[j * n + i]);
        }
    }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeBaselineJpeg(const Raster& raster, double quality) {
    const int w = raster.width(), h = raster.height();
    if (w > 65535 || h > 65535) return std::nullopt;
    const int q = std::clamp(static_cast<int>(std::lround((std::isfinite(quality) ? quality : 0.92) * 100)), 1, 100);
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
    // always the same few bits, written at once.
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
    const std::uint8_t* repeatColor = nullptr;  // the pixel of the last flat unit, while it is current

    float ys[256], cbs[256], crs[256], block[64];
    for (int my = 0; my < h; my += mcu) {
        for (int mx = 0; mx < w; mx += mcu) {
            const std::uint8_t* first = raster.row(my) + static_cast<std::size_t>(mx) * 3;
            if (flatArea(raster, mx, my, mcu)) {
                if (repeatColor && std::memcmp(repeatColor, first, 3) == 0) {
                    bits.put(repeatBits, repeatLength);
                    continue;
                }
                // One colour over the whole unit: every block is its DC alone.
                float fy, fcb, fcr;
                toYcc(first, fy, fcb, fcr);
                for (int b = 0; b < lumaBlocks; ++b) encodeFlatBlock(bits, y, fy);
                encodeFlatBlock(bits, cb, fcb);
                encodeFlatBlock(bits, cr, fcr);
                repeatColor = first;
                continue;
            }
            repeatColor = nullptr;
            gather(raster, mx, my, mcu, ys, cbs, crs);
            if (!subsample) {
                encodeSamples(bits, y, ys);
                encodeSamples(bits, cb, cbs);
                encodeSamples(bits, cr, crs);
                continue;
            }
            for (int b = 0; b < 4; ++b) {
                const int ox = (b % 2) * 8, oy = (b / 2) * 8;
                for (int j = 0; j < 8; ++j) std::memcpy(block + j * 8, ys + (oy + j) * 16 + ox, 8 * sizeof(float));
                encodeSamples(bits, y, block);
            }
            for (float* plane : {cbs, crs}) {
                for (int j = 0; j < 8; ++j)
                    for (int i = 0; i < 8; ++i) {
                        const float* s = plane + (2 * j) * 16 + 2 * i;
                        block[j * 8 + i] = (s[0] + s[1] + s[16] + s[17]) * 0.25f;
                    }
                encodeSamples(bits, plane == cbs ? cb : cr, block);
            }
        }
    }
    bits.flush();
    out.insert(out.end(), {0xff, 0xd9});
    return out;
}

}  // namespace pelmora
