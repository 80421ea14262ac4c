// The Surface drawn on a real raster of pixels, with the canvas defaults: black fill and stroke,
// line width 1, font "10px sans-serif", alignment left.
#pragma once

#include "artwork/raster/font.h"
#include "artwork/raster/raster.h"
#include "artwork/raster/surface.h"

namespace pelmora {

class RasterSurface : public Surface {
public:
    // A raster of w × h pixels, black until something is drawn.
    RasterSurface(int w, int h);

    void setFillColor(std::string_view color) override;
    void setStrokeColor(std::string_view color) override;
    void setLineWidth(double px) override;
    void setFont(std::string_view font) override;
    void setTextAlign(TextAlign align) override;

    void fillRect(double x, double y, double w, double h) override;
    void strokeLine(double x0, double y0, double x1, double y1) override;
    void fillCircle(double cx, double cy, double r) override;
    void strokeCircle(double cx, double cy, double r) override;
    void fillText(std::string_view text, double x, double y) override;
    double measureText(std::string_view text) override;

    const Raster& raster() const { return raster_; }
    Raster& raster() { return raster_; }

private:
    Raster raster_;
    Rgb fill_{};
    Rgb stroke_{};
    double lineWidth_ = 1;
    FontSpec font_{};
    TextAlign align_ = TextAlign::left;
};

}  // namespace pelmora
