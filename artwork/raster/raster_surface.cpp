// The Surface over a raster of pixels: the canvas calls the templates make, drawn with the
// raster's coverage primitives.
#include "artwork/raster/raster_surface.h"

#include <cmath>

namespace pelmora {

RasterSurface::RasterSurface(int w, int h) : raster_(w, h) {}

void RasterSurface::setFillColor(std::string_view color) {
    if (const auto c = parseColor(color)) fill_ = *c;
}

void RasterSurface::setStrokeColor(std::string_view color) {
    if (const auto c = parseColor(color)) stroke_ = *c;
}

void RasterSurface::setLineWidth(double px) {
    // As on a canvas, a width that is not a positive number leaves the old one.
    if (std::isfinite(px) && px > 0) lineWidth_ = px;
}

void RasterSurface::setFont(std::string_view font) {
    if (const auto f = parseFont(font)) font_ = *f;
}

void RasterSurface::setTextAlign(TextAlign align) { align_ = align; }

void RasterSurface::fillRect(double x, double y, double w, double h) { fillRectCoverage(raster_, x, y, w, h, fill_); }

void RasterSurface::strokeLine(double x0, double y0, double x1, double y1) {
    const double half = lineWidth_ / 2;
    // The lines of the artwork are axis-aligned: a stroke is then exactly a rectangle.
    if (y0 == y1) {
        fillRectCoverage(raster_, std::min(x0, x1), y0 - half, std::fabs(x1 - x0), lineWidth_, stroke_);
        return;
    }
    if (x0 == x1) {
        fillRectCoverage(raster_, x0 - half, std::min(y0, y1), lineWidth_, std::fabs(y1 - y0), stroke_);
        return;
    }
    const double length = std::hypot(x1 - x0, y1 - y0);
    const double nx = -(y1 - y0) / length * half, ny = (x1 - x0) / length * half;
    fillContours(raster_, {{{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}}}, stroke_);
}

void RasterSurface::fillCircle(double cx, double cy, double r) {
    if (!(r > 0)) return;
    fillContours(raster_, {circleContour(cx, cy, r)}, fill_);
}

void RasterSurface::strokeCircle(double cx, double cy, double r) {
    if (!(r >= 0)) return;
    const double half = lineWidth_ / 2;
    std::vector<Contour> ring{circleContour(cx, cy, r + half)};
    // The inner edge wound the other way leaves the hole; a width beyond the radius fills it.
    if (r > half) ring.push_back(circleContour(cx, cy, r - half, false));
    fillContours(raster_, ring, stroke_);
}

void RasterSurface::fillText(std::string_view text, double x, double y) {
    const double left = align_ == TextAlign::center ? x - pelmora::measureText(font_, text) / 2 : x;
    drawText(raster_, font_, text, left, y, fill_);
}

double RasterSurface::measureText(std::string_view text) { return pelmora::measureText(font_, text); }

}  // namespace pelmora
