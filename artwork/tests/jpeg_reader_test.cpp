// The validating JPEG reader over every kind encoders write: the size a full decode gives, the
// pixels it gives, and damage found wherever it is in the scan data.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <memory>

#include "artwork/image_import.h"
#include "artwork/raster/codec.h"
#include "artwork/raster/jpeg_reader.h"
#include "jpeg_kinds.h"

namespace pelmora {
namespace {

TEST(JpegReader, EveryKindGivesTheSizeOfAFullDecodeAndKeepsItsBytes) {
    for (const testing::JpegKind& kind : testing::jpegKinds()) {
        SCOPED_TRACE(kind.name);
        const auto bytes = testing::makeJpegKind(kind);
        const JpegLayout layout = readJpeg(bytes);
        EXPECT_EQ(layout.progressive, kind.progressive);
        EXPECT_EQ(layout.components.size(), static_cast<std::size_t>(kind.channels));
        const Raster full = decodeOnWhite(bytes, "image/jpeg");
        const ImageRef asset = importImageBytes("/art/kind.jpg", bytes);
        EXPECT_EQ(asset->pxW, full.width());
        EXPECT_EQ(asset->pxH, full.height());
        EXPECT_EQ(asset->pxW, kind.w);
        EXPECT_EQ(asset->pxH, kind.h);
        EXPECT_EQ(asset->bytes, bytes);
        // The frame header of a file checked elsewhere gives the same size.
        EXPECT_FALSE(checkImageBytes("/art/kind.jpg", bytes)) << "answered other bytes";
        const ImageRef checked = importImageBytes("/art/kind.jpg", bytes, ImportCheck::checkedBefore);
        EXPECT_EQ(checked->pxW, kind.w);
        EXPECT_EQ(checked->pxH, kind.h);
    }
}

// The decode packs stb's four-byte colour conversion to three bytes a pixel, in runs, into an
// output it does not clear: every pixel, the last of a run and of a row among them, is the one stb
// gives at four bytes. The larger sizes are those whose output is left uncleared.
TEST(JpegReader, EveryKindDecodesToThePixelsOfStbsFourByteDecode) {
    std::vector<testing::JpegKind> kinds = testing::jpegKinds();
    for (const bool progressive : {false, true}) {
        testing::JpegKind large;
        large.name = progressive ? "large progressive" : "large, odd width";
        large.w = progressive ? 256 : 317;
        large.h = 263;
        large.progressive = progressive;
        kinds.push_back(large);
    }
    for (const testing::JpegKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const auto bytes = testing::makeJpegKind(kind);
        const Raster rgb = decodeOnWhite(bytes, "image/jpeg");
        int w = 0, h = 0, channels = 0;
        const std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
            stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4), stbi_image_free);
        ASSERT_TRUE(rgba);
        ASSERT_EQ(w, rgb.width());
        ASSERT_EQ(h, rgb.height());
        int differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    differing += rgb.row(y)[x * 3 + c] != rgba.get()[(static_cast<std::size_t>(y) * w + x) * 4 + c];
        EXPECT_EQ(differing, 0);
    }
}

TEST(JpegReader, DamageAnywhereInTheScanDataIsFound) {
    // A restart marker is there to be found in its order; one renumbered breaks the file.
    testing::JpegKind kind;
    kind.restartRows = 1;
    auto bytes = testing::makeJpegKind(kind);
    for (std::size_t i = bytes.size() - 3; i > 2; --i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xD1) {
            bytes[i + 1] = 0xD5;
            break;
        }
    try {
        readJpeg(bytes);
        ADD_FAILURE() << "read";
    } catch (const DecodeError& e) {
        EXPECT_STREQ(e.what(), "JPEG image damaged: restart marker missing");
    }
}

}  // namespace
}  // namespace pelmora
