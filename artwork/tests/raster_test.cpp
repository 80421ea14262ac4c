// The raster surface's pixels, fonts and text drawing, the codecs and the JPEG encoder.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "artwork/raster/codec.h"
#include "artwork/raster/font.h"
#include "artwork/raster/jpeg_encoder.h"
#include "artwork/raster/raster_surface.h"
#include "artwork/raster/resize.h"
#include "test_images.h"

namespace pelmora {
namespace {

TEST(FontText, ParsesWeightSizeAndFamily) {
    struct Case {
        const char* text;
        std::optional<FontSpec> want;
    };
    // The cases show the rules: an unknown family falls back to sans-serif; a list falls to its
    // first known family; a size needs a dot, not a comma, and must be above zero; a size and a
    // family are both required; any weight word other than bold or normal refuses the whole text.
    const Case cases[] = {
        {"bold 165px Georgia, serif", FontSpec{FontFamily::serif, true, 165}},
        {"84.00000000000001px Georgia, serif", FontSpec{FontFamily::serif, false, 84.00000000000001}},
        {"39px Helvetica, Arial, sans-serif", FontSpec{FontFamily::sansSerif, false, 39}},
        {"normal 12px \"Fancy Face\", Times", FontSpec{FontFamily::serif, false, 12}},
        {"10px Nothing-We-Have", FontSpec{FontFamily::sansSerif, false, 10}},
        {"12.5px serif", FontSpec{FontFamily::serif, false, 12.5}},
        {"1,5px serif", std::nullopt},
        {"-3px serif", std::nullopt},
        {"bold Georgia", std::nullopt},
        {"0px serif", std::nullopt},
        {"12px", std::nullopt},
        {"wobbly 12px serif", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = parseFont(c.text);
        // A refusal must match the table before any field is compared.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got) continue;
        EXPECT_EQ(got->family, c.want->family);
        EXPECT_EQ(got->bold, c.want->bold);
        EXPECT_DOUBLE_EQ(got->sizePx, c.want->sizePx);
    }
}

TEST(FontText, WidthsScaleWithSizeAndKern) {
    const FontSpec sans{FontFamily::sansSerif, false, 100};
    const FontSpec sansBig{FontFamily::sansSerif, false, 200};
    const FontSpec serifBold{FontFamily::serif, true, 100};
    // The empty string measures exactly zero.
    EXPECT_EQ(measureText(sans, ""), 0);
    EXPECT_GT(measureText(sans, "Moon"), 100);
    // Width is linear in size, within 0.01 px at double the size.
    EXPECT_NEAR(measureText(sansBig, "Moon"), 2 * measureText(sans, "Moon"), 0.01);
    EXPECT_NE(measureText(serifBold, "Moon"), measureText(sans, "Moon"));
    // A kerned pair is narrower than its letters measured apart.
    EXPECT_LT(measureText(sans, "AV"), measureText(sans, "A") + measureText(sans, "V") - 1);
    // Characters outside ASCII are measured as characters, not bytes.
    EXPECT_GT(measureText(sans, "\u00a9"), 0);
    EXPECT_LT(measureText(sans, "\u00a9"), measureText(sans, "MM"));
}

// A 60 by 60 white surface drawing in black. Every pixel is grey, so the red channel gives its
// level.
class SurfacePixels : public ::testing::Test {
protected:
    SurfacePixels() : s(60, 60) {
        s.setFillColor("#fff");
        s.fillRect(0, 0, 60, 60);
        s.setFillColor("#000");
        s.setStrokeColor("#000");
    }
    int grey(int x, int y) const { return s.raster().pixel(x, y).r; }
    // Total ink in pixel units: a fully black pixel adds 1 and a half-covered one adds 0.5.
    double inkSum() const {
        double sum = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) sum += (255 - grey(x, y)) / 255.0;
        return sum;
    }
    RasterSurface s;
};

TEST_F(SurfacePixels, RectangleEdgesBlendByCoverage) {
    // Covers x 10.25 to 15.75 and y 20.5 to 21.5.
    s.fillRect(10.25, 20.5, 5.5, 1);
    EXPECT_EQ(grey(10, 20), 255 - 96);  // a quarter of the column missing, half the row: 3/8 covered
    // A full column and half a row: 255 × 0.5 gives 127.
    EXPECT_EQ(grey(12, 20), 127);
    EXPECT_EQ(grey(12, 21), 127);
    EXPECT_EQ(grey(15, 21), 255 - 96);  // the last column is three quarters in
    // Row 22 lies past the rectangle's end at 21.5, and column 16 past 15.75.
    EXPECT_EQ(grey(12, 22), 255);
    EXPECT_EQ(grey(16, 20), 255);
}

TEST_F(SurfacePixels, StrokedSegmentsAreRectanglesAroundTheirLine) {
    s.setLineWidth(2);
    // Width 2 centred at 10.125 spans 9.125 to 11.125.
    s.strokeLine(5, 10.125, 50, 10.125);  // rows 9 (7/8), 10, 11 (1/8)
    // Row 9 is 7/8 covered, leaving 255/8, about 32; row 11 is 1/8 covered, leaving about 223.
    EXPECT_EQ(grey(20, 9), 32);
    EXPECT_EQ(grey(20, 10), 0);
    EXPECT_EQ(grey(20, 11), 223);
    EXPECT_EQ(grey(20, 12), 255);
    // Butt ends add nothing beyond x 5 and 50, so columns 4 and 50 get no ink.
    EXPECT_EQ(grey(4, 10), 255);  // butt ends
    EXPECT_EQ(grey(50, 10), 255);
    s.setLineWidth(1.5);
    s.strokeLine(30.5, 20, 30.5, 40);  // columns 29.75 … 31.25
    // Columns 29 and 31 are a quarter covered: 255 × 0.75 gives 191.
    EXPECT_EQ(grey(29, 30), 191);
    EXPECT_EQ(grey(30, 30), 0);
    EXPECT_EQ(grey(31, 30), 191);
    EXPECT_EQ(grey(30, 41), 255);
}

TEST_F(SurfacePixels, DiagonalSegmentCoversItsArea) {
    s.setLineWidth(3);
    // The segment is the hypotenuse of 30 and 40, so its rectangle's area is 50 × 3 = 150 px.
    s.strokeLine(10, 10, 40, 50);  // 50 px long
    EXPECT_NEAR(inkSum(), 150, 1.5);
    EXPECT_EQ(grey(25, 30), 0);
    EXPECT_EQ(grey(40, 10), 255);
}

TEST_F(SurfacePixels, CirclesFillAndOutline) {
    s.fillCircle(30.3, 29.6, 12);
    // π × 144 is about 452 px, allowed 1% either way.
    EXPECT_NEAR(inkSum(), std::numbers::pi * 144, 144 * 0.01);
    EXPECT_EQ(grey(30, 30), 0);
    // Pixel (30, 44) has its centre 14.9 px below the centre, outside the radius of 12.
    EXPECT_EQ(grey(30, 44), 255);

    RasterSurface ring(60, 60);
    ring.setFillColor("#fff");
    ring.fillRect(0, 0, 60, 60);
    ring.setLineWidth(3);
    ring.strokeCircle(30, 30, 20);
    double ink = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) ink += (255 - ring.raster().pixel(x, y).r) / 255.0;
    // 2π × 20 × 3 is about 377 px.
    EXPECT_NEAR(ink, 2 * std::numbers::pi * 20 * 3, 4);  // circumference × width
    EXPECT_EQ(ring.raster().pixel(30, 30).r, 255);       // the hole stays
    EXPECT_EQ(ring.raster().pixel(50, 30).r, 0);         // on the radius
}

TEST_F(SurfacePixels, InvalidColorsAndWidthsKeepTheOldOnes) {
    s.setFillColor("#00f");
    // Not a colour, so the fill stays #00f.
    s.setFillColor("blue-ish");
    s.fillRect(0, 0, 10, 10);
    EXPECT_EQ(s.raster().pixel(5, 5), (Rgb{0, 0, 255}));
    s.setLineWidth(4);
    // Zero and negative widths are ignored, and 4 stays in force.
    s.setLineWidth(0);
    s.setLineWidth(-2);
    // Width 4 centred on y 30 spans 28 to 32, covering rows 28 to 31 wholly.
    s.strokeLine(20, 30, 40, 30);  // 4 px: rows 28 … 31
    EXPECT_EQ(grey(30, 28), 0);
    EXPECT_EQ(grey(30, 31), 0);
    EXPECT_EQ(grey(30, 32), 255);
}

TEST_F(SurfacePixels, ShapesPartlyOffTheRasterAreClipped) {
    // Clipped to x and y 0 to 5, so pixel (5, 5) is untouched.
    s.fillRect(-10, -10, 15, 15);
    s.fillCircle(58, 58, 6);
    s.setLineWidth(2);
    // Drawn from far outside both edges yet still covering rows 39 and 40 across the raster.
    s.strokeLine(-100, 40, 1000, 40);
    EXPECT_EQ(grey(0, 0), 0);
    EXPECT_EQ(grey(5, 5), 255);
    EXPECT_EQ(grey(59, 59), 0);
    EXPECT_EQ(grey(0, 40), 0);
    EXPECT_EQ(grey(59, 39), 0);
}

// NaN and huge coordinates must neither throw nor draw: the ink must be zero.
TEST_F(SurfacePixels, CoordinatesFarOffOrNotNumbersDrawNothing) {
    const double nan = std::nan("");
    s.fillRect(nan, 0, 10, 10);
    s.fillRect(-1e300, -1e300, 1e300, 10);
    s.fillRect(1e300, 0, 10, 10);
    s.fillCircle(nan, 10, 5);
    s.fillCircle(1e300, 1e300, 1e299);
    s.setLineWidth(2);
    s.strokeLine(nan, 0, 30, 30);
    s.strokeLine(1e300, 5, 1e301, 1e300);
    s.setFont("40px serif");
    s.fillText("far", 1e300, 30);
    s.fillText("far", nan, 30);
    EXPECT_NEAR(inkSum(), 0, 1e-9);
}

TEST(TextPixels, CentredTextInkIsCentred) {
    RasterSurface s(400, 100);
    s.setFillColor("#fff");
    s.fillRect(0, 0, 400, 100);
    s.setFillColor("#000");
    s.setFont("bold 40px Georgia, serif");
    s.setTextAlign(TextAlign::center);
    // HIH is symmetric, so its ink centre should sit on the anchor at 200.5.
    s.fillText("HIH", 200.5, 70);
    int minX = 400, maxX = -1, maxY = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x)
            if (s.raster().pixel(x, y).r < 128) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
    EXPECT_NEAR((minX + maxX) / 2.0, 200.5, 1.5);
    // The last inked row is the one just above baseline 70.
    EXPECT_EQ(maxY, 69);  // on the baseline, nothing below it
}

TEST(Codec, EncodeDecodeAndResize) {
    Raster r(64, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            std::uint8_t* p = r.row(y) + x * 3;
            p[0] = x < 32 ? 200 : 20;
            p[1] = 100;
            p[2] = x < 32 ? 20 : 200;
        }
    // The left half is (200, 100, 20) and the right half (20, 100, 200). The sample points at x 8
    // and 56 lie well away from the boundary at 32 and from block edges.
    const auto jpeg = encodeJpeg(r, 0.9);
    ASSERT_TRUE(jpeg);
    const Raster back = decodeOnWhite(*jpeg, "image/jpeg");
    EXPECT_EQ(back.width(), 64);
    EXPECT_EQ(back.height(), 32);
    EXPECT_NEAR(back.pixel(8, 8).r, 200, 6);
    EXPECT_NEAR(back.pixel(56, 8).b, 200, 6);

    // A 4× shrink. Pixels at x 2 and 13 draw only from inside one colour half, so their colours
    // come out exact.
    const Raster small = resizeRaster(r, 16, 8);
    EXPECT_EQ(small.width(), 16);
    EXPECT_EQ(small.pixel(2, 4), (Rgb{200, 100, 20}));
    EXPECT_EQ(small.pixel(13, 4), (Rgb{20, 100, 200}));
    // Doubles the width and stretches the height by 100/32 = 3.125.
    const Raster big = resizeRaster(r, 128, 100);
    EXPECT_EQ(big.height(), 100);
    EXPECT_EQ(big.pixel(10, 50), (Rgb{200, 100, 20}));
    // A zero dimension is refused with invalid_argument.
    EXPECT_THROW(resizeRaster(r, 0, 5), std::invalid_argument);
}

// The scaled rows go into the encoder as they are made; the file must be the one the whole scaled
// picture gives. The sizes end the picture part-way through a unit of 16 rows (and of 8, above
// quality 90) and part-way across one; the JPEG is filtered from its reduced decode.
TEST(Codec, ScaledJpegIsTheScaledPictureEncoded) {
    const auto pattern = [](int x, int y) {
        return testing::Rgba{static_cast<std::uint8_t>((x * 7 + y * 3) % 256), static_cast<std::uint8_t>((x * y) % 251),
                             static_cast<std::uint8_t>(((x ^ y) * 5) % 256), 255};
    };
    const testing::Bytes png = testing::makePng(203, 157, pattern);
    const testing::Bytes jpeg = testing::makeJpeg(640, 488, pattern);
    struct Case {
        const testing::Bytes* file;
        const char* mime;
        int w, h;
        double quality;
    };
    // PNG cases shrink, widen while flattening to 17 rows, and go to 1 by 1; the JPEG cases shrink
    // from 640 by 488.
    for (const Case c : {Case{&png, "image/png", 185, 143, 0.8}, Case{&png, "image/png", 185, 143, 0.95},
                         Case{&png, "image/png", 300, 17, 0.8}, Case{&png, "image/png", 1, 1, 0.8},
                         Case{&jpeg, "image/jpeg", 150, 121, 0.8}, Case{&jpeg, "image/jpeg", 301, 230, 0.95}}) {
        SCOPED_TRACE(std::string(c.mime) + " to " + std::to_string(c.w) + " x " + std::to_string(c.h));
        const auto whole = encodeJpeg(decodeScaledOnWhite(*c.file, c.mime, c.w, c.h), c.quality);
        const auto rows = encodeScaledJpeg(*c.file, c.mime, c.w, c.h, c.quality);
        ASSERT_TRUE(whole && rows);
        // Encoding row by row must give the very bytes of encoding the whole scaled raster.
        EXPECT_EQ(*rows, *whole);
    }
}

TEST(Codec, ResizeFiltersWithoutAliasingOrShift) {
    // A ramp keeps its values where they were; a pixel-fine checkerboard melts into its mean grey.
    Raster ramp(256, 4), checks(64, 64);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 256; ++x) std::fill_n(ramp.row(y) + x * 3, 3, static_cast<std::uint8_t>(x));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            std::fill_n(checks.row(y) + x * 3, 3, static_cast<std::uint8_t>((x + y) % 2 ? 255 : 0));

    const Raster small = resizeRaster(ramp, 64, 2);
    // A 4× shrink. Output x averages source columns 4x to 4x + 3, whose mean is 4x + 1.5; two
    // columns are skipped at each end, where the filter meets the edge.
    for (int x = 2; x < 62; ++x) EXPECT_NEAR(small.pixel(x, 1).r, 4 * x + 1.5, 1) << x;
    const Raster big = resizeRaster(ramp, 512, 8);
    // A 2× grow. The centre of output x, at x + 0.5, maps to source (x + 0.5) / 2, and subtracting
    // 0.5 for source pixel centres gives the expected value.
    for (int x = 8; x < 504; ++x) EXPECT_NEAR(big.pixel(x, 3).g, (x + 0.5) / 2 - 0.5, 1) << x;
    const Raster grey = resizeRaster(checks, 16, 16);
    // A fine checkerboard of 0 and 255 must average to 127.5.
    for (int x = 0; x < 16; ++x) EXPECT_NEAR(grey.pixel(x, 8).b, 127.5, 2) << x;
}

TEST(Codec, PlaneResizerFiltersAsTheRasterResizerDoesEachChannel) {
    // One plane (flat above and below, noise between, flat at the right of the noise) against a
    // raster of it in all three channels: every sample as the raster's, rows of one level
    // included, shrunk, grown and to odd sizes.
    constexpr int w = 97, h = 61;
    // The plane is stored row after row, w samples per row.
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(w) * h);
    Raster raster(w, h);
    unsigned seed = 5;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A linear congruential step whose top byte gives the noise.
            seed = seed * 1103515245u + 12345u;
            // Rows above 20 are 200 and rows below 40 are 31; between them, columns past 70 are 90
            // and the rest noise.
            const auto v = static_cast<std::uint8_t>(y < 20 ? 200 : y > 40 ? 31 : x > 70 ? 90 : seed >> 24);
            plane[static_cast<std::size_t>(y) * w + x] = v;
            std::fill_n(raster.row(y) + x * 3, 3, v);
        }
    // Shrink, grow, a large shrink, and the same size.
    for (const auto& [outW, outH] : {std::pair{90, 57}, std::pair{131, 77}, std::pair{33, 20}, std::pair{97, 61}}) {
        SCOPED_TRACE(std::to_string(outW) + " x " + std::to_string(outH));
        PlaneResizer planes(plane.data(), w, w, h, outW, outH, static_cast<double>(w) / outW,
                            static_cast<double>(h) / outH);
        RowResizer rows(raster, outW, outH);
        std::vector<std::uint8_t> got(static_cast<std::size_t>(outW)), want(static_cast<std::size_t>(outW) * 3);
        int differing = 0;
        for (int y = 0; y < outH; ++y) {
            planes.row(y, got.data());
            rows.row(y, want.data());
            for (int x = 0; x < outW; ++x)
                differing += got[static_cast<std::size_t>(x)] != want[static_cast<std::size_t>(x) * 3];
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST(Codec, ResizeToTheSameSizeFiltersEveryPixelInItsOwnPlace) {
    // A picture already halved by its decoder keeps its size but is filtered as the halving would
    // be: Mitchell's [1 16 1] / 18 around each pixel, edges repeated. Noise shows any pixel taken
    // from the wrong place or channel, in the middle of a row as at its ends.
    const int w = 97, h = 41;
    Raster noise(w, h);
    std::uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x)
            noise.row(y)[x] = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
    const auto at = [&](int x, int y, int c) {
        // Clamping repeats the edge pixels outside the picture.
        return static_cast<double>(noise.row(std::clamp(y, 0, h - 1))[std::clamp(x, 0, w - 1) * 3 + c]);
    };
    const auto filter = [](double before, double here, double after) { return (before + 16 * here + after) / 18; };
    // The third argument asks for the filtering a halving decode would get, at the same size.
    const Raster same = resizeRaster(noise, w, h, 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const auto column = [&](int cx) {
                    return std::round(filter(at(cx, y - 1, c), at(cx, y, c), at(cx, y + 1, c)));
                };
                // The filter is applied down each column and then across, rounding after each
                // pass. The allowance of 1 covers a different rounding order inside resizeRaster.
                EXPECT_NEAR(same.row(y)[x * 3 + c], std::round(filter(column(x - 1), column(x), column(x + 1))), 1)
                    << x << ", " << y << ", " << c;
            }
}

// A smooth picture with some edges, the kind of content where a wrong transform or table shows.
Raster photoLike(int w, int h) {
    Raster r(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = r.row(y) + x * 3;
            // 128 ± 100 stays between 28 and 228, inside a byte.
            p[0] = static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.03));
            p[1] = static_cast<std::uint8_t>((x * 255) / w);
            p[2] = (x / 20 + y / 20) % 2 ? 220 : 40;
        }
    return r;
}

// Mean squared error over all three channels against the decoded copy, as 10 · log10(255² / mse).
// For example, an mse of 65.025 gives 30 dB. The 1e-9 floor keeps identical pictures from dividing
// by zero.
double psnr(const Raster& a, const testing::Decoded& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = a.row(y)[x * 3 + c] - b.at(x, y)[static_cast<std::size_t>(c)];
                sum += d * d;
            }
    const double mse = sum / (a.width() * a.height() * 3.0);
    return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
}

TEST(JpegEncoder, StandardFilesAnotherDecoderReadsFaithfully) {
    struct Case {
        int w, h;
        double quality;
        // The first quantiser value written, which falls as quality rises.
        int firstQuantiser;
        double minPsnr;
    };
    // 0.95 writes full chroma, 0.8 and below halve it; odd sizes pad the last blocks.
    const Case cases[] = {{64, 48, 0.95, 2, 38},
                          {37, 23, 0.95, 2, 38},
                          {101, 67, 0.8, 6, 26},
                          {16, 16, 0.5, 16, 24},
                          {9, 300, 0.0, 255, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.quality));
        const Raster r = photoLike(c.w, c.h);
        const auto jpeg = encodeBaselineJpeg(r, c.quality);
        ASSERT_TRUE(jpeg);
        ASSERT_TRUE(testing::isJpegData(*jpeg));
        EXPECT_EQ(testing::firstQuantiser(*jpeg), c.firstQuantiser);
        const auto back = testing::decodeRgb(*jpeg);
        ASSERT_EQ(back.w, c.w);
        ASSERT_EQ(back.h, c.h);
        EXPECT_GT(psnr(r, back), c.minPsnr);
        // Encoding the same raster twice must give the same bytes.
        EXPECT_EQ(encodeBaselineJpeg(r, c.quality), jpeg);  // the same bytes for the same raster
    }
}

// The encoder's bytes as figures: its vector loops must give the very bytes of the scalar
// transform they replaced. A third of each picture is one flat white (units coded at once), the
// rest a pattern; the sizes leave part units at the edges, the qualities take either sampling.
TEST(JpegEncoder, TheseBytesForEachSizeAndQuality) {
    struct Case {
        int w, h;
        double quality;
        std::uint64_t bytes;
    };
    // Each value is the fnv1a hash of the whole encoded file, so any change to any output byte
    // changes it.
    const Case cases[] = {{203, 157, 0.8, 3130562178882346457ull}, {203, 157, 0.95, 18087287793951948540ull},
                          {64, 48, 1.0, 28108804134681198ull},     {37, 23, 0.5, 11187632055224121028ull},
                          {1, 1, 0.8, 12394090766096089327ull},    {300, 9, 0.0, 3554918843569094778ull}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.quality));
        Raster r(c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                std::uint8_t* p = r.row(y) + x * 3;
                // The left third of each row is flat white and the rest the pattern.
                const bool flat = x < c.w / 3;
                p[0] = flat ? 255 : static_cast<std::uint8_t>((x * 7 + y * 3) % 256);
                p[1] = flat ? 255 : static_cast<std::uint8_t>((x * y) % 251);
                p[2] = flat ? 255 : static_cast<std::uint8_t>(((x ^ y) * 5) % 256);
            }
        EXPECT_EQ(testing::fnv1a(*encodeBaselineJpeg(r, c.quality)), c.bytes);
    }
}

TEST(JpegEncoder, FlatAreasKeepTheirColor) {
    Raster r(40, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) {
            std::uint8_t* p = r.row(y) + x * 3;
            // The white half is two whole 8-px blocks wide, so the sample at (3, 3) is expected to
            // be exactly white.
            const bool left = x < 16;
            p[0] = left ? 255 : 0x1a;
            p[1] = left ? 255 : 0x8a;
            p[2] = left ? 255 : 0x30;
        }
    for (double q : {0.95, 0.8}) {
        const auto back = testing::decodeRgb(*encodeBaselineJpeg(r, q));
        EXPECT_EQ(back.at(3, 3), (std::array<int, 3>{255, 255, 255})) << q;
        // Deep inside the coloured area, each channel must come back within 3.
        const auto c = back.at(30, 12);
        EXPECT_NEAR(c[0], 0x1a, 3) << q;
        EXPECT_NEAR(c[1], 0x8a, 3) << q;
        EXPECT_NEAR(c[2], 0x30, 3) << q;
    }
}

}  // namespace
}  // namespace pelmora
