// JPEGs decoded at a reduced scale (the size, and resampling from it against resampling from the
// full picture) and into their components' planes (their samples, and scaled copies made from
// them against the scaled picture).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <tuple>

#include "artwork/raster/codec.h"
#include "artwork/raster/jpeg_reader.h"
#include "artwork/raster/jpeg_reduced.h"
#include "artwork/raster/resize.h"
#include "jpeg_kinds.h"

namespace pelmora {
namespace {

// Mean absolute difference per channel, in levels of 255, the worst of the three channels.
double meanDifference(const Raster& a, const Raster& b) {
    std::array<double, 3> sum{};
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (std::size_t c = 0; c < 3; ++c)
                sum[c] += std::abs(a.row(y)[x * 3 + static_cast<int>(c)] - b.row(y)[x * 3 + static_cast<int>(c)]);
    const double n = static_cast<double>(a.width()) * a.height();
    return std::max({sum[0], sum[1], sum[2]}) / n;
}

TEST(JpegReduced, SizeIsTheFrameDividedAndRoundedUp) {
    testing::JpegKind kind;
    kind.w = 61, kind.h = 19;
    const auto bytes = testing::makeJpegKind(kind);
    for (const auto& [d, w, h] : {std::tuple{2, 31, 10}, std::tuple{4, 16, 5}, std::tuple{8, 8, 3}}) {
        const Raster r = decodeJpegReduced(bytes, d);
        EXPECT_EQ(r.width(), w) << d;
        EXPECT_EQ(r.height(), h) << d;
    }
}

TEST(JpegReduced, ResamplingFromAReducedScaleLooksLikeFromTheFullPicture) {
    // Photograph-like pictures of each kind, shrunk to exactly 1/2, 1/4, 1/8, to sizes in between and
    // stretched, against the full decode shrunk with the same filters.
    const std::pair<double, double> scales[] = {{0.5, 0.5}, {0.25, 0.25}, {0.125, 0.125}, {0.45, 0.4},
                                                {0.3, 0.3}, {0.1, 0.2},   {0.5, 0.13},    {0.07, 0.07}};
    for (testing::JpegKind kind : testing::jpegKinds()) {
        if (kind.w < 64) continue;  // the odd and tiny kinds have nothing to shrink
        kind.w = 640, kind.h = 480;
        SCOPED_TRACE(kind.name);
        const auto bytes = testing::makeJpegKind(kind);
        const Raster full = decodeOnWhite(bytes, "image/jpeg");
        for (const auto& [sx, sy] : scales) {
            const int w = static_cast<int>(std::lround(640 * sx)), h = static_cast<int>(std::lround(480 * sy));
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
            const Raster reduced = decodeScaledOnWhite(bytes, "image/jpeg", w, h);
            ASSERT_EQ(reduced.width(), w);
            ASSERT_EQ(reduced.height(), h);
            EXPECT_LT(meanDifference(reduced, resizeRaster(full, w, h)), 2.0);
        }
    }
}

TEST(JpegPlanes, GreyPlaneIsTheFullDecode) {
    // The decoder's own samples, through every process, restarts and odd sizes.
    for (testing::JpegKind kind : testing::jpegKinds()) {
        kind.channels = 1;
        SCOPED_TRACE(kind.name);
        const auto bytes = testing::makeJpegKind(kind);
        const JpegPlanes planes = decodeJpegPlanes(bytes);
        const Raster full = decodeOnWhite(bytes, "image/jpeg");
        ASSERT_EQ(planes.planes.size(), 1u);
        const JpegPlane& p = planes.planes[0];
        ASSERT_EQ(p.w, full.width());
        ASSERT_EQ(p.h, full.height());
        int differing = 0;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) differing += p.samples[y * p.stride + x] != full.row(y)[x * 3];
        EXPECT_EQ(differing, 0);
    }
}

TEST(JpegPlanes, ChromaPlanesCoverThePictureAtTheirSampling) {
    testing::JpegKind kind;
    kind.w = 37, kind.h = 23;
    const JpegPlanes halved = decodeJpegPlanes(testing::makeJpegKind(kind));
    ASSERT_EQ(halved.planes.size(), 3u);
    EXPECT_EQ(std::tuple(halved.planes[0].w, halved.planes[0].h, halved.planes[0].hs), std::tuple(37, 23, 1));
    EXPECT_EQ(std::tuple(halved.planes[1].w, halved.planes[1].h, halved.planes[1].hs, halved.planes[1].vs),
              std::tuple(19, 12, 2, 2));
    kind.subsampled = false;
    const JpegPlanes full = decodeJpegPlanes(testing::makeJpegKind(kind));
    EXPECT_EQ(std::tuple(full.planes[2].w, full.planes[2].h, full.planes[2].hs), std::tuple(37, 23, 1));
    kind.channels = 4;
    EXPECT_FALSE(hasJpegPlanes(readJpegFrameHeader(testing::makeJpegKind(kind))));
}

TEST(JpegPlanes, ScaledCopyIsAsCloseToTheScaledPictureAsItsEncodingAllows) {
    // Each kind (CMYK scaled through RGB) shrunk slightly, as a print export does, stretched, and
    // to odd sizes, at both chroma samplings of the encoder. The copy made from the planes stays
    // within twice what encoding the exactly scaled picture itself loses. A chroma plane filtered
    // at a scale 3 % off moves the discs' colours four times further than that.
    const std::pair<double, double> scales[] = {{0.93, 0.93}, {0.7, 0.8}, {1.3, 1.1}, {0.61, 0.97}};
    for (testing::JpegKind kind : testing::jpegKinds()) {
        if (kind.w < 64) continue;
        kind.w = 320, kind.h = 240;
        SCOPED_TRACE(kind.name);
        const auto bytes = testing::makeJpegKind(kind);
        const Raster full = decodeOnWhite(bytes, "image/jpeg");
        for (const auto& [sx, sy] : scales) {
            const int w = static_cast<int>(std::lround(320 * sx)) | 1, h = static_cast<int>(std::lround(240 * sy)) | 1;
            const Raster scaled = resizeRaster(full, w, h);
            for (const double quality : {0.8, 0.95}) {
                SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " at " + std::to_string(quality));
                const auto copy = encodeScaledJpeg(bytes, "image/jpeg", w, h, quality);
                const auto encoded = encodeJpeg(scaled, quality);
                ASSERT_TRUE(copy && encoded);
                const Raster got = decodeOnWhite(*copy, "image/jpeg");
                ASSERT_EQ(got.width(), w);
                ASSERT_EQ(got.height(), h);
                EXPECT_LT(meanDifference(got, scaled),
                          2 * meanDifference(decodeOnWhite(*encoded, "image/jpeg"), scaled));
            }
        }
    }
}

}  // namespace
}  // namespace pelmora
