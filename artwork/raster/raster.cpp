// The raster and its coverage primitives: anti-aliased rectangles and contours, blended rows.
#include "artwork/raster/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>
#include <stdexcept>

namespace pelmora {
namespace {

inline std::uint8_t mix(std::uint8_t dst, std::uint8_t src, unsigned alpha) {
    // dst + (src - dst) × alpha / 255, rounded; exact at alpha 0 and 255.
    const int d = dst;
    const int v = d * 255 + (src - d) * static_cast<int>(alpha) + 127;
    return static_cast<std::uint8_t>(v / 255);
}

inline void blendPixel(std::uint8_t* p, Rgb c, unsigned alpha) {
    if (alpha == 0) return;
    if (alpha >= 255) {
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        return;
    }
    p[0] = mix(p[0], c.r, alpha);
    p[1] = mix(p[1], c.g, alpha);
    p[2] = mix(p[2], c.b, alpha);
}

inline unsigned alphaOf(double coverage) {
    if (coverage <= 0) return 0;
    if (coverage >= 1) return 255;
    return static_cast<unsigned>(coverage * 255 + 0.5);
}

// The share of the pixel [i, i + 1) that [a, b) covers.
inline double spanCoverage(int i, double a, double b) {
    return std::max(0.0, std::min(b, i + 1.0) - std::max(a, static_cast<double>(i)));
}

// Signed-area accumulation (one cell per pixel plus one spare per row): each edge adds the area it
// leaves to its right in the cells it crosses and the running sum of a row is the coverage.
class Accumulator {
public:
    Accumulator(int x0, int y0, int w, int h)
        : x0_(x0), y0_(y0), w_(w), h_(h), cells_(static_cast<std::size_t>(w + 2) * h, 0.0f) {}

    void edge(Point a, Point b) {
        double ax = a.x - x0_, ay = a.y - y0_, bx = b.x - x0_, by = b.y - y0_;
        if (ay == by) return;
        float dir = 1;
        if (ay > by) {
            std::swap(ax, bx);
            std::swap(ay, by);
            dir = -1;
        }
        const double dxdy = (bx - ax) / (by - ay);
        // Edges are clipped to the box vertically; horizontally the box spans the whole shape.
        double x = ax;
        if (ay < 0) {
            x -= ay * dxdy;
            ay = 0;
        }
        by = std::min(by, static_cast<double>(h_));
        for (int y = static_cast<int>(std::floor(ay)); y < by; ++y) {
            const double dy = std::min(y + 1.0, by) - std::max(static_cast<double>(y), ay);
            if (dy <= 0) continue;
            const double xnext = x + dxdy * dy;
            const float d = static_cast<float>(dy) * dir;
            double lo = std::min(x, xnext), hi = std::max(x, xnext);
            lo = std::clamp(lo, 0.0, static_cast<double>(w_));
            hi = std::clamp(hi, 0.0, static_cast<double>(w_));
            float* cell = &cells_[static_cast<std::size_t>(y) * (w_ + 2)];
            const double loFloor = std::floor(lo);
            const int li = static_cast<int>(loFloor);
            const double hiCeil = std::ceil(hi);
            if (hiCeil <= loFloor + 1) {
                // Within one pixel column: the area right of the edge's mean position.
                const float xmf = static_cast<float>(0.5 * (lo + hi) - loFloor);
                cell[li] += d - d * xmf;
                cell[li + 1] += d * xmf;
            } else {
                const int hc = static_cast<int>(hiCeil);
                const double s = 1.0 / (hi - lo);
                const double lof = lo - loFloor;
                const double a0 = 0.5 * s * (1 - lof) * (1 - lof);
                const double hif = hi - hiCeil + 1;
                const double am = 0.5 * s * hif * hif;
                cell[li] += static_cast<float>(d * a0);
                if (hc == li + 2) {
                    cell[li + 1] += static_cast<float>(d * (1 - a0 - am));
                } else {
                    const double a1 = s * (1.5 - lof);
                    cell[li + 1] += static_cast<float>(d * (a1 - a0));
                    for (int xi = li + 2; xi < hc - 1; ++xi) cell[xi] += static_cast<float>(d * s);
                    const double a2 = a1 + (hc - li - 3) * s;
                    cell[hc - 1] += static_cast<float>(d * (1 - a2 - am));
                }
                cell[hc] += static_cast<float>(d * am);
            }
            x = xnext;
        }
    }

    void paint(Raster& raster, Rgb color) const {
        std::vector<std::uint8_t> alpha(static_cast<std::size_t>(w_));
        for (int y = 0; y < h_; ++y) {
            const float* cell = &cells_[static_cast<std::size_t>(y) * (w_ + 2)];
            float sum = 0;
            int first = w_, last = -1;
            for (int x = 0; x < w_; ++x) {
                sum += cell[x];
                const unsigned a = alphaOf(std::fabs(sum));
                alpha[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(a);
                if (a) {
                    first = std::min(first, x);
                    last = x;
                }
            }
            if (last < first) continue;
            blendCoverageRow(raster.row(y0_ + y) + static_cast<std::size_t>(x0_ + first) * 3, alpha.data() + first,
                             last - first + 1, color);
        }
    }

private:
    int x0_, y0_, w_, h_;
    std::vector<float> cells_;
};

}  // namespace

std::string imageTooLargeText(std::int64_t w, std::int64_t h) {
    return "image too large: " + std::to_string(w) + " \u00d7 " + std::to_string(h) + " pixels (at most " +
           std::to_string(maxImagePixels) + ")";
}

std::size_t pixelBytes(std::int64_t w, std::int64_t h, int channels) {
    if (w < 1 || h < 1) throw std::invalid_argument("raster size below one pixel");
    // Each side below 2^31 and the product checked before it could wrap a 32-bit size_t.
    if (w > maxImagePixels || h > maxImagePixels || w * h > maxImagePixels)
        throw std::length_error(imageTooLargeText(w, h));
    return static_cast<std::size_t>(w * h * channels);
}

Raster::Raster(int w, int h) : w_(w), h_(h) {
    const std::size_t bytes = pixelBytes(w, h, 3);
    pixels_.reset(static_cast<std::uint8_t*>(std::calloc(bytes, 1)));
    if (!pixels_) throw std::bad_alloc();
}

Raster::Raster(int w, int h, PixelBuffer pixels) : w_(w), h_(h), pixels_(std::move(pixels)) {
    if (!pixels_) throw std::invalid_argument("raster without pixels");
    pixelBytes(w, h, 3);
}

Rgb Raster::pixel(int x, int y) const {
    const std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * 3;
    return {p[0], p[1], p[2]};
}

void blendCoverageRow(std::uint8_t* px, const std::uint8_t* alpha, int n, Rgb color) {
    for (int i = 0; i < n; ++i, px += 3) blendPixel(px, color, alpha[i]);
}

void fillRectCoverage(Raster& raster, double x, double y, double w, double h, Rgb color) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return;
    // A canvas rectangle with a negative size extends the other way.
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    const double x1 = x + w, y1 = y + h;
    // Clamped before the conversion to int, which would overflow far outside the raster.
    const int cx0 = static_cast<int>(std::floor(std::clamp(x, 0.0, static_cast<double>(raster.width()))));
    const int cy0 = static_cast<int>(std::floor(std::clamp(y, 0.0, static_cast<double>(raster.height()))));
    const int cx1 = static_cast<int>(std::ceil(std::clamp(x1, 0.0, static_cast<double>(raster.width()))));
    const int cy1 = static_cast<int>(std::ceil(std::clamp(y1, 0.0, static_cast<double>(raster.height()))));
    if (cx0 >= cx1 || cy0 >= cy1) return;

    std::vector<double> colCoverage(static_cast<std::size_t>(cx1 - cx0));
    bool solidCols = true;
    for (int i = cx0; i < cx1; ++i) {
        const double c = spanCoverage(i, x, x1);
        colCoverage[static_cast<std::size_t>(i - cx0)] = c;
        solidCols = solidCols && c >= 1;
    }
    std::vector<std::uint8_t> alpha(colCoverage.size());
    for (int j = cy0; j < cy1; ++j) {
        const double rowCoverage = spanCoverage(j, y, y1);
        std::uint8_t* px = raster.row(j) + static_cast<std::size_t>(cx0) * 3;
        if (solidCols && rowCoverage >= 1) {
            // The common case of a whole page or a wide band: plain stores.
            if (color.r == color.g && color.g == color.b) {
                std::memset(px, color.r, colCoverage.size() * 3);
            } else {
                for (std::size_t i = 0; i < colCoverage.size(); ++i, px += 3) {
                    px[0] = color.r;
                    px[1] = color.g;
                    px[2] = color.b;
                }
            }
            continue;
        }
        for (std::size_t i = 0; i < colCoverage.size(); ++i)
            alpha[i] = static_cast<std::uint8_t>(alphaOf(colCoverage[i] * rowCoverage));
        blendCoverageRow(px, alpha.data(), static_cast<int>(alpha.size()), color);
    }
}

void fillContours(Raster& raster, const std::vector<Contour>& contours, Rgb color) {
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (const Contour& c : contours)
        for (const Point& p : c) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
    if (!(minX < maxX) || !(minY < maxY)) return;
    // Only the part inside the raster is accumulated: an edge left of it lands in the first column,
    // which covers the row to its right as the edge would.
    const double w = raster.width(), h = raster.height();
    const int bx0 = static_cast<int>(std::floor(std::clamp(minX, 0.0, w)));
    const int by0 = static_cast<int>(std::floor(std::clamp(minY, 0.0, h)));
    const int bx1 = static_cast<int>(std::ceil(std::clamp(maxX, 0.0, w)));
    const int by1 = static_cast<int>(std::ceil(std::clamp(maxY, 0.0, h)));
    if (bx0 >= bx1 || by0 >= by1) return;
    Accumulator acc(bx0, by0, bx1 - bx0, by1 - by0);
    for (const Contour& c : contours)
        for (std::size_t i = 0; i < c.size(); ++i) acc.edge(c[i], c[(i + 1) % c.size()]);
    acc.paint(raster, color);
}

Contour circleContour(double cx, double cy, double r, bool clockwise) {
    // The chord of n sides strays r × (1 − cos(π/n)) ≈ r π² / (2 n²) inside the circle; the
    // corners go out a little so that the polygon keeps the circle's area.
    const int n = std::max(16, (static_cast<int>(std::ceil(std::numbers::pi * std::sqrt(10 * r))) + 3) & ~3);
    const double step = 2 * std::numbers::pi / n;
    r *= std::sqrt(step / std::sin(step));
    Contour c;
    c.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = step * i * (clockwise ? 1 : -1);
        c.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    }
    return c;
}

}  // namespace pelmora
