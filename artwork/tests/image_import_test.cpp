// Importing PNG and JPEG files as assets (sizes, kept bytes, refusals), the JPEG name rule, the
// image file filters and resampling.
#include <gtest/gtest.h>

#include "artwork/image_import.h"
#include "artwork/raster/codec.h"
#include "test_images.h"

namespace pelmora {
namespace {

using testing::Bytes;
using testing::Rgba;

// Red on the left half, blue on the right.
Rgba halves(int x, int w) { return x < w / 2 ? Rgba{220, 30, 30, 255} : Rgba{30, 30, 220, 255}; }

const Bytes& jpegFixture() {
    static const Bytes bytes = testing::makeJpeg(48, 32, [](int x, int) { return halves(x, 48); });
    return bytes;
}
const Bytes& pngFixture() {
    static const Bytes bytes = testing::makePng(48, 32, [](int x, int) { return halves(x, 48); });
    return bytes;
}

TEST(ImageFileFilters, OneImagesFilter) {
    ASSERT_EQ(imageFileFilters().size(), 1u);
    EXPECT_EQ(imageFileFilters()[0].name, "Images");
    const auto ext = imageFileFilters()[0].extensions;
    EXPECT_EQ(std::vector<std::string_view>(ext.begin(), ext.end()),
              (std::vector<std::string_view>{"png", "jpg", "jpeg"}));
}

TEST(JpegName, ByThePathsEndAlone) {
    const std::pair<const char*, bool> cases[] = {
        {"/art/Owl.JPG", true},
        {"/art/owl.jpeg", true},
        {"/art/owl.Jpeg", true},
        {"/art/owl.jpg", true},
        {"/art/owl.jpe", false},
        {"/art/owl.jfif", false},
        {"/art/owl.jpg.png", false},
        {"/art/owl.png", false},
        {"/art/owljpg", false},
        {"/art.jpg/owl", false},
        {"", false},
        {".jpg", true},
    };
    for (const auto& [path, want] : cases) EXPECT_EQ(isJpegName(path), want) << path;
}

struct ImportCase {
    const char* path;
    const Bytes* bytes;
    bool keptByteForByte;
};

TEST(ImportImage, JpegNamesKeepTheirBytesEverythingElseIsEncodedAnew) {
    const ImportCase cases[] = {
        {"/art/Owl.JPG", &jpegFixture(), true},
        {"/art/owl.jpeg", &jpegFixture(), true},
        {"/art/owl.jpe", &jpegFixture(), false},
        {"/art/owl.jfif", &jpegFixture(), false},
        {"/art/owl.jpg.png", &pngFixture(), false},
        {"/art/owl.png", &jpegFixture(), false},  // JPEG data under another name is encoded like a PNG
        {"/art/owl.png", &pngFixture(), false},
    };
    for (const ImportCase& c : cases)
        for (const ImportCheck check : {ImportCheck::whole, ImportCheck::checkedBefore}) {
            SCOPED_TRACE(c.path);
            SCOPED_TRACE(check == ImportCheck::whole ? "checked whole" : "checked before");
            if (check == ImportCheck::checkedBefore) checkImageBytes(c.path, *c.bytes);
            const ImageRef asset = importImageBytes(c.path, *c.bytes, check);
            EXPECT_EQ(asset->mime, "image/jpeg");
            EXPECT_EQ(asset->pxW, 48);
            EXPECT_EQ(asset->pxH, 32);
            EXPECT_FALSE(asset->id.empty());
            EXPECT_EQ(asset->bytes == *c.bytes, c.keptByteForByte);
            if (c.keptByteForByte) continue;
            ASSERT_TRUE(testing::isJpegData(asset->bytes));
            EXPECT_EQ(testing::firstQuantiser(asset->bytes), 3);  // quality 0.92
            const auto d = testing::decodeRgb(asset->bytes);
            EXPECT_EQ(d.w, 48);
            EXPECT_NEAR(d.at(6, 16)[0], 220, 8);
            EXPECT_NEAR(d.at(42, 16)[2], 220, 8);
        }
}

TEST(ImportImage, TransparencyBecomesWhite) {
    // Left half transparent red, right half opaque blue, a half-transparent black band at the bottom.
    const Bytes png = testing::makePng(40, 40, [](int x, int y) {
        if (y >= 30) return Rgba{0, 0, 0, 128};
        return x < 20 ? Rgba{255, 0, 0, 0} : Rgba{0, 0, 255, 255};
    });
    const ImageRef asset = importImageBytes("/art/cut-out.png", png);
    EXPECT_EQ(asset->pxW, 40);
    const auto d = testing::decodeRgb(asset->bytes);
    for (int c : d.at(5, 10)) EXPECT_GE(c, 250);
    EXPECT_LE(d.at(35, 10)[0], 8);
    EXPECT_GE(d.at(35, 10)[2], 245);
    for (int c : d.at(20, 35)) EXPECT_NEAR(c, 127, 6);
}

TEST(ImportImage, UndecodableBytesFailWithTheDecodersMessage) {
    const Bytes junk{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    Bytes truncated = jpegFixture();
    truncated.resize(truncated.size() / 3);
    const struct {
        const char* path;
        const Bytes bytes;
        const char* message;
    } cases[] = {
        {"/art/owl.png", junk, "Image not of any known type, or corrupt"},
        {"/art/owl.png", {}, "Image not of any known type, or corrupt"},
        // Under a JPEG name the bytes are kept and later embedded as a JPEG: they must be one.
        {"/art/owl.jpg", junk, "not a JPEG image: no start-of-image marker"},
        {"/art/owl.jpg", {}, "not a JPEG image: no start-of-image marker"},
        {"/art/owl.jpg", pngFixture(), "not a JPEG image: no start-of-image marker"},
        {"/art/owl.jpg", truncated, "not a JPEG image: truncated"},
        {"/art/owl.png", truncated, "not a JPEG image: truncated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            importImageBytes(c.path, c.bytes);
            ADD_FAILURE() << "no error";
        } catch (const DecodeError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(ImportImage, PictureTooWideForAJpegFailsToEncode) {
    // JPEG sizes stop at 65535 pixels; a PNG may be wider.
    const Bytes wide = testing::makePng(70000, 1, [](int, int) { return Rgba{10, 20, 30, 255}; });
    try {
        importImageBytes("/art/panorama.png", wide);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "encode failed");
    }
    // Resampling to a width past a JPEG's fails alike.
    ImageAsset narrow;
    narrow.mime = "image/png";
    narrow.bytes = testing::makePng(700, 1, [](int, int) { return Rgba{10, 20, 30, 255}; });
    try {
        resampleImage(narrow, 66000, 1);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "encode failed");
    }
}

TEST(ImportImage, EachImportIsANewAsset) {
    const ImageRef a = importImageBytes("/art/owl.jpg", jpegFixture());
    const ImageRef b = importImageBytes("/art/owl.jpg", jpegFixture());
    EXPECT_NE(a, b);
    EXPECT_NE(a->id, b->id);
    EXPECT_EQ(a->bytes, b->bytes);
}

class Resample : public ::testing::Test {
protected:
    static ImageRef large() {
        // 4000 × 3000 under a JPEG name, with a display handle of its own.
        static const ImageRef asset = [] {
            ImageAsset a = *importImageBytes("/art/large.jpg",
                                             testing::makeJpeg(4000, 3000, [](int x, int) { return halves(x, 4000); }));
            a.url = "blob:large";
            return std::make_shared<const ImageAsset>(std::move(a));
        }();
        return asset;
    }
};

TEST_F(Resample, ExactSizeAtQuality80CarryingTheSourcesHandle) {
    struct Case {
        int w, h;
    };
    for (const Case c : {Case{2000, 1500}, Case{1000, 1000}}) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const ImageRef out = resampleImage(*large(), c.w, c.h);
        EXPECT_EQ(out->pxW, c.w);
        EXPECT_EQ(out->pxH, c.h);
        EXPECT_EQ(out->mime, "image/jpeg");
        EXPECT_EQ(out->url, "blob:large");
        EXPECT_NE(out->id, large()->id);
        EXPECT_EQ(testing::firstQuantiser(out->bytes), 6);  // quality 0.8
        const auto d = testing::decodeRgb(out->bytes);
        EXPECT_EQ(d.w, c.w);
        EXPECT_EQ(d.h, c.h);
        // Stretched or not, the halves stay halves.
        EXPECT_NEAR(d.at(c.w / 4, c.h / 2)[0], 220, 8);
        EXPECT_NEAR(d.at(c.w * 3 / 4, c.h / 2)[2], 220, 8);
    }
}

TEST_F(Resample, TransparentSourceLandsOnWhite) {
    ImageAsset png;
    png.mime = "image/png";
    png.pxW = 64;
    png.pxH = 64;
    png.bytes = testing::makePng(64, 64, [](int, int) { return Rgba{0, 0, 0, 0}; });
    const auto d = testing::decodeRgb(resampleImage(png, 30, 20)->bytes);
    for (int c : d.at(15, 10)) EXPECT_GE(c, 250);
}

// The copies' bytes, as figures that the WebAssembly engine's tests hold too: there the
// resampler runs on vector loops of its own, which must give these very pixels, and the encoder's
// vector code is compiled for another machine. The sizes take every way through the resampler: a
// slight reduction (five taps), an enlargement, a width kept (one run of equal weights across), a
// reduction past what five taps hold, one and two pixels across.
TEST_F(Resample, CopiesOfEverySizeAreTheseBytes) {
    const ImageRef source = importImageBytes("/art/pattern.png", testing::makePng(203, 157, [](int x, int y) {
        return testing::Rgba{static_cast<std::uint8_t>((x * 7 + y * 3) % 256), static_cast<std::uint8_t>((x * y) % 251),
                             static_cast<std::uint8_t>(((x ^ y) * 5) % 256), 255};
    }));
    struct Case {
        int w, h;
        std::uint64_t bytes;
    };
    // The source itself, encoded once at import with full chroma.
    EXPECT_EQ(testing::fnv1a(source->bytes), 15751342954603167384ull);
    for (const Case c : {Case{185, 143, 14828062100700604108ull}, Case{406, 314, 14338159989036804769ull}, Case{203, 100, 15844013334309816691ull},
                         Case{61, 47, 573996957743291148ull}, Case{1, 157, 16032921849571347656ull}, Case{2, 3, 9805197396475081136ull}}) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        EXPECT_EQ(testing::fnv1a(resampleImage(*source, c.w, c.h)->bytes), c.bytes);
    }
}

TEST_F(Resample, FailuresLeaveNothingBehind) {
    ImageAsset empty;
    empty.mime = "image/jpeg";
    EXPECT_THROW(resampleImage(empty, 10, 10), DecodeError);
    EXPECT_THROW(resampleImage(*large(), 0, 10), std::invalid_argument);
    EXPECT_THROW(resampleImage(*large(), 10, -1), std::invalid_argument);
}

}  // namespace
}  // namespace pelmora
