// JPEGs decoded at a reduced scale: the size, and resampling from it against resampling from
// the full picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "artwork/raster/codec.h"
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

}  // namespace
}  // namespace pelmora
