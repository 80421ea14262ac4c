// Crafted files, made here from good ones, that a decoder trusting its input would read out of
// bounds, fill with zeros or let claim gigabytes; each must fail at import with a clear message,
// and what imports under a JPEG name must be what the PDF writer embeds.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "artwork/image_import.h"
#include "artwork/raster/codec.h"
#include "artwork/raster/jpeg_reader.h"
#include "test_images.h"

namespace pelmora {
namespace {

using testing::Bytes;
using testing::Rgba;

Rgba gradient(int x, int y) {
    return {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5), static_cast<std::uint8_t>(x + y), 255};
}

const Bytes& goodJpeg() {
    static const Bytes bytes = testing::makeJpeg(40, 24, gradient);
    return bytes;
}
const Bytes& goodPng() {
    static const Bytes bytes = testing::makePng(40, 24, gradient);
    return bytes;
}

// Where the segment with this marker starts (its 0xFF), walking the segments before the scan.
std::size_t segment(const Bytes& jpeg, std::uint8_t marker) {
    for (std::size_t i = 2; i + 4 <= jpeg.size();) {
        if (jpeg[i + 1] == marker) return i;
        if (jpeg[i + 1] == 0xDA) break;
        i += 2 + (static_cast<std::size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3]);
    }
    throw std::runtime_error("fixture without that segment");
}

void put16(Bytes& b, std::size_t at, int v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

Bytes edited(const Bytes& from, const std::function<void(Bytes&)>& edit) {
    Bytes b = from;
    edit(b);
    return b;
}

// The good file's few bytes of scan data under a frame header claiming w × h pixels.
Bytes jpegClaiming(int w, int h) {
    return edited(goodJpeg(), [&](Bytes& b) {
        const std::size_t sof = segment(b, 0xC0);
        put16(b, sof + 5, h);
        put16(b, sof + 7, w);
    });
}

struct Hostile {
    const char* name;
    const char* path;
    Bytes bytes;
    const char* message;
};

TEST(HostileImages, FailAtImportWithAClearMessage) {
    const Hostile cases[] = {
        {"a scan naming Huffman tables the file never defined", "/art/a.jpg",
         edited(goodJpeg(),
                [](Bytes& b) {
                    const std::size_t sos = segment(b, 0xDA);
                    for (int c = 0; c < b[sos + 4]; ++c) b[sos + 6 + 2 * static_cast<std::size_t>(c)] = 0x33;
                }),
         "JPEG image damaged: a scan uses a Huffman table the file does not define"},
        {"Huffman code counts summing past 256", "/art/a.jpg",
         edited(goodJpeg(),
                [](Bytes& b) {
                    const std::size_t dht = segment(b, 0xC4);
                    for (std::size_t i = 0; i < 16; ++i) b[dht + 5 + i] = 17;
                }),
         "JPEG image damaged: Huffman table with more than 256 codes"},
        {"a declared size past the cap with a few bytes of data", "/art/a.jpg", jpegClaiming(26000, 26000),
         "image too large: 26000 \u00d7 26000 pixels (at most 150000000)"},
        {"the same under a PNG name", "/art/a.png", jpegClaiming(26000, 26000),
         "image too large: 26000 \u00d7 26000 pixels (at most 150000000)"},
        {"a size within the cap whose scan data is missing", "/art/a.jpg", jpegClaiming(4000, 3000),
         "JPEG image damaged: scan data ends early"},
        {"scan data cut before its end", "/art/a.jpg", edited(goodJpeg(), [](Bytes& b) { b.resize(b.size() - 40); }),
         "JPEG image damaged: scan data ends early"},
        {"a stray byte between two segments", "/art/a.jpg",
         edited(goodJpeg(),
                [](Bytes& b) { b.insert(b.begin() + static_cast<std::ptrdiff_t>(segment(b, 0xDB)), 0x00); }),
         "not a JPEG image: broken marker structure"},
        {"a PNG whose header claims a picture past the cap", "/art/a.png",
         edited(goodPng(),
                [](Bytes& b) {
                    put32(b, 16, 26000);
                    put32(b, 20, 26000);
                }),
         "image too large: 26000 \u00d7 26000 pixels (at most 150000000)"},
        {"a PNG chunk longer than the file", "/art/a.png",
         edited(goodPng(),
                [](Bytes& b) {
                    // The chunk after the 8-byte signature and the 25-byte header: IDAT claims 2^31 − 1 bytes.
                    put32(b, 33, 0x7FFFFFFF);
                }),
         "not a PNG image: a chunk longer than the file"},
        {"a PNG cut inside its data", "/art/a.png", edited(goodPng(), [](Bytes& b) { b.resize(b.size() - 30); }),
         "not a PNG image: a chunk longer than the file"},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            importImageBytes(c.path, c.bytes);
            ADD_FAILURE() << "imported";
        } catch (const DecodeError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // Checked in one place and imported in another, the file is refused alike.
        try {
            checkImageBytes(c.path, c.bytes);
            importImageBytes(c.path, c.bytes, ImportCheck::checkedBefore);
            ADD_FAILURE() << "imported after its check";
        } catch (const DecodeError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(HostileImages, FillBytesBeforeMarkersAreJpegAndKept) {
    // The standard lets any number of 0xFF stand before a marker; the PDF writer skips them too.
    const Bytes filled = edited(goodJpeg(), [](Bytes& b) {
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(segment(b, 0xDB)), {0xFF, 0xFF, 0xFF});
    });
    const ImageRef asset = importImageBytes("/art/filled.jpg", filled);
    EXPECT_EQ(asset->bytes, filled);
    EXPECT_EQ(asset->pxW, 40);
    EXPECT_EQ(asset->pxH, 24);
    EXPECT_EQ(decodeOnWhite(asset->bytes, asset->mime).width(), 40);
}

TEST(HostileImages, ResampleSizesPastTheCapFailBeforeAllocating) {
    ImageAsset small;
    small.mime = "image/jpeg";
    small.bytes = goodJpeg();
    // 65536 × 21846 × 3 wraps a 32-bit size to a few bytes.
    for (const auto& [w, h] : {std::pair{65536, 21846}, std::pair{40000, 40000}}) {
        try {
            resampleImage(small, w, h);
            ADD_FAILURE() << w << " x " << h;
        } catch (const std::length_error& e) {
            EXPECT_EQ(e.what(), "image too large: " + std::to_string(w) + " \u00d7 " + std::to_string(h) +
                                    " pixels (at most 150000000)");
        }
    }
}

}  // namespace
}  // namespace pelmora
