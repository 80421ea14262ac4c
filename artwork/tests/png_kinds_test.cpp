// PNGs of the kinds other encoders write, made here chunk by chunk: grey and RGB pictures whose
// transparency is one keyed colour, and files whose end chunk is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <zlib.h>

#include "artwork/image_import.h"
#include "artwork/raster/codec.h"
#include "test_images.h"

namespace pelmora {
namespace {

using testing::Bytes;
using testing::Rgba;

// Big-endian, most significant byte first, as PNG stores every integer.
void put32(Bytes& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// Writes length, type, data and CRC. The CRC covers type and data but not the length, which is why
// start is taken after the length.
void chunk(Bytes& out, const char* type, const Bytes& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// The defaults give a 32 by 16, 8-bit grey picture with no key and all data in one IDAT chunk.
struct RawPng {
    int w = 32, h = 16;
    int colorType = 0;  // 0 grey, 2 RGB
    int depth = 8;
    // Below 8 bits each value must fit in depth bits, since it is OR-ed into the packed row
    // unmasked.
    std::function<std::vector<int>(int x, int y)> samples;  // one per channel, at the bit depth
    std::vector<int> key;                                   // the tRNS colour, empty for none
    // Zero puts all compressed data in a single chunk.
    std::size_t idatSize = 0;                               // split the data into chunks this long
};

// Writes every row with filter 0, packs samples most significant bit first, and compresses with
// zlib at level 9. It emits IHDR, then tRNS if there is a key, then the IDATs, then IEND. With no
// palette, only colour types 0 and 2 make sense here.
Bytes makeRawPng(const RawPng& p) {
    const int channels = p.colorType == 2 ? 3 : 1;
    Bytes rows;
    for (int y = 0; y < p.h; ++y) {
        rows.push_back(0);  // no filter
        // Rounded up to whole bytes. For example, 32 grey pixels at 2 bits give 64 bits, which is
        // 8 bytes, and 32 RGB pixels at 16 bits give 192 bytes.
        Bytes row((static_cast<std::size_t>(p.w * channels * p.depth) + 7) / 8, 0);
        std::size_t bit = 0;
        for (int x = 0; x < p.w; ++x)
            for (const int v : p.samples(x, y)) {
                // Sixteen-bit samples are big-endian, and bit is always a multiple of 16 here, so
                // each pair is byte-aligned.
                if (p.depth == 16) {
                    row[bit / 8] = static_cast<std::uint8_t>(v >> 8);
                    row[bit / 8 + 1] = static_cast<std::uint8_t>(v);
                } else {
                    // Places the sample bit % 8 bits below the byte's top. For example, a 2-bit
                    // sample at bit 2 is shifted left by 8 - 2 - 2 = 4.
                    row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - p.depth - bit % 8));
                }
                bit += static_cast<std::size_t>(p.depth);
            }
        rows.insert(rows.end(), row.begin(), row.end());
    }
    // compressBound gives a buffer compress2 cannot overrun; compress2 then sets packedSize to the
    // real length.
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), 9);
    packed.resize(packedSize);

    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32(header, static_cast<std::uint32_t>(p.w));
    put32(header, static_cast<std::uint32_t>(p.h));
    // Compression, filter and interlace methods, all 0.
    header.insert(header.end(), {static_cast<std::uint8_t>(p.depth), static_cast<std::uint8_t>(p.colorType), 0, 0, 0});
    chunk(out, "IHDR", header);
    if (!p.key.empty()) {
        Bytes key;
        for (const int v : p.key)
            key.insert(key.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
        chunk(out, "tRNS", key);
    }
    const std::size_t step = p.idatSize ? p.idatSize : packed.size();
    // The last chunk takes whatever is left, so it may be shorter than step.
    for (std::size_t at = 0; at < packed.size(); at += step)
        chunk(out, "IDAT",
              Bytes(packed.begin() + static_cast<std::ptrdiff_t>(at),
                    packed.begin() + static_cast<std::ptrdiff_t>(std::min(packed.size(), at + step))));
    chunk(out, "IEND", {});
    return out;
}

TEST(PngColorKey, IsLaidOnWhiteExactlyAsAnAlphaChannelIs) {
    // The left half holds the key, the right half a colour next to it (for 16 bits one that
    // differs in the low byte alone, which 8-bit samples cannot tell apart).
    struct Case {
        const char* name;
        int colorType, depth;
        std::vector<int> key, other;
        // Scaled to 8 bits, for example 2-bit 1 gives 1 × 255 / 3 = 85, 4-bit 9 gives 9 × 17 =
        // 153, and 16-bit 0x1235 keeps its high byte 0x12.
        Rgba otherOnWhite;  // the other colour in 8 bits
    };
    const Case cases[] = {
        {"grey 1-bit, black keyed", 0, 1, {0}, {1}, {255, 255, 255, 255}},
        {"grey 2-bit, black keyed", 0, 2, {0}, {1}, {85, 85, 85, 255}},
        {"grey 4-bit", 0, 4, {5}, {9}, {153, 153, 153, 255}},
        {"grey 8-bit", 0, 8, {100}, {40}, {40, 40, 40, 255}},
        {"grey 16-bit", 0, 16, {0x1234}, {0x1235}, {0x12, 0x12, 0x12, 255}},
        {"RGB 8-bit", 2, 8, {200, 30, 30}, {30, 30, 200}, {30, 30, 200, 255}},
        {"RGB 16-bit", 2, 16, {0x2000, 0x4000, 0x6000}, {0x2001, 0x4000, 0x6000}, {0x20, 0x40, 0x60, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPng raw;
        raw.colorType = c.colorType;
        raw.depth = c.depth;
        raw.key = c.key;
        // Captures c by reference; it lives for the whole iteration, and makeRawPng calls this
        // only within it.
        raw.samples = [&](int x, int) { return x < 16 ? c.key : c.other; };
        const Bytes keyed = makeRawPng(raw);
        // The same picture with the left half fully transparent, so both must flatten onto white
        // to identical pixels.
        const Bytes alpha = testing::makePng(32, 16, [&](int x, int) {
            return x < 16 ? Rgba{0, 0, 0, 0} : c.otherOnWhite;
        });
        // Compared over all 32 × 16 × 3 bytes.
        const Raster flat = decodeOnWhite(keyed, "image/png"), expected = decodeOnWhite(alpha, "image/png");
        ASSERT_EQ(flat.width(), 32);
        ASSERT_EQ(flat.height(), 16);
        EXPECT_TRUE(std::equal(flat.data(), flat.data() + pixelBytes(32, 16, 3), expected.data()));

        const ImageRef asset = importImageBytes("/art/keyed.png", keyed);
        const auto d = testing::decodeRgb(asset->bytes);
        // Decodes the stored bytes, allowing a small error of up to 7 below white where the key
        // stood.
        for (const int v : d.at(8, 8)) EXPECT_GE(v, 248) << "where the key stood";
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(d.at(24, 8)[i], c.otherOnWhite[i], 8) << "the other colour";
    }
}

TEST(PngEndChunk, AMissingOneIsNoLossOnceTheDataIsWhole) {
    RawPng raw;
    raw.colorType = 2;
    raw.w = 64;
    raw.h = 64;
    // Values stay in 8 bits: x * 4 reaches at most 252, and the third channel is reduced mod 256.
    raw.samples = [](int x, int y) { return std::vector<int>{x * 4, y * 4, (x * y) % 256}; };
    // 300-byte IDAT chunks give the many chunks the half-cut below needs.
    raw.idatSize = 300;
    const Bytes whole = makeRawPng(raw);
    const Raster reference = decodeOnWhite(whole, "image/png");
    // IEND has no data, so it is 12 bytes: a 4-byte length, a 4-byte type and a 4-byte CRC.
    const std::size_t end = whole.size() - 12;  // where IEND starts
    const Bytes noEnd(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(end));
    // Keeps none of IEND, its length and type, or all but the last CRC byte.
    for (const std::size_t kept : {std::size_t{0}, std::size_t{8}, std::size_t{11}}) {
        SCOPED_TRACE(std::to_string(kept) + " bytes of IEND");
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(end + kept));
        const Raster flat = decodeOnWhite(cut, "image/png");
        ASSERT_EQ(flat.width(), 64);
        EXPECT_TRUE(std::equal(flat.data(), flat.data() + pixelBytes(64, 64, 3), reference.data()));
        const ImageRef asset = importImageBytes("/art/no-end.png", cut);
        EXPECT_EQ(asset->pxW, 64);
        EXPECT_EQ(asset->pxH, 64);
    }
    // Half the data chunks gone as well: the picture is not whole, and the decoder says so.
    std::vector<std::size_t> dataChunks;
    // Walks the chunks from just after the 8-byte signature; each takes 12 bytes of framing plus
    // its data length.
    for (std::size_t at = 8; at < end;) {
        const std::size_t length =
            static_cast<std::size_t>(whole[at]) << 24 | whole[at + 1] << 16 | whole[at + 2] << 8 | whole[at + 3];
        if (std::equal(whole.begin() + static_cast<std::ptrdiff_t>(at + 4),
                       whole.begin() + static_cast<std::ptrdiff_t>(at + 8), "IDAT"))
            dataChunks.push_back(at);
        at += 12 + length;
    }
    // More than ten chunks ensures that a cut at the middle one leaves data really missing.
    ASSERT_GT(dataChunks.size(), 10u);
    // Ends just before the middle IDAT chunk, so half the data and the end chunk are gone.
    const Bytes dataCut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(dataChunks[dataChunks.size() / 2]));
    EXPECT_THROW(importImageBytes("/art/cut.png", dataCut), DecodeError);
    // Bytes after the last chunk that are not an end chunk's stay refused.
    Bytes stray = noEnd;
    // A zero length and two letters of a type: an incomplete chunk header that is not IEND's.
    stray.insert(stray.end(), {0, 0, 0, 0, 'I', 'X'});
    try {
        importImageBytes("/art/stray.png", stray);
        ADD_FAILURE() << "imported";
    } catch (const DecodeError& e) {
        EXPECT_STREQ(e.what(), "not a PNG image: the file ends before its last chunk");
    }
}

}  // namespace
}  // namespace pelmora
