// The validating JPEG reader over every kind encoders write: the size a full decode gives, and
// damage found wherever it is in the scan data.
#include <gtest/gtest.h>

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
