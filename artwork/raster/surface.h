// The drawing vocabulary the page artwork is written in: a small subset of a 2D canvas.
//
// Coordinates are pixels from the top-left corner, y downwards, as fractions (103.125 is a real
// position, never rounded). Colours are "#rgb" or "#rrggbb"; a text of another form is ignored and
// the previous colour stays. Fonts are given as a canvas font text: an optional "bold ", the size in
// pixels, "px " and a family list, for instance "bold 165px Georgia, serif".
//
// RasterSurface (raster_surface.h) draws real pixels; tests use a surface that records the calls.
#pragma once

#include <string_view>

namespace pelmora {

enum class TextAlign { left, center };

class Surface {
public:
    virtual ~Surface() = default;

    virtual void setFillColor(std::string_view color) = 0;
    virtual void setStrokeColor(std::string_view color) = 0;
    virtual void setLineWidth(double px) = 0;
    virtual void setFont(std::string_view font) = 0;
    virtual void setTextAlign(TextAlign align) = 0;

    virtual void fillRect(double x, double y, double w, double h) = 0;
    // A straight segment in the stroke colour and line width, with butt ends.
    virtual void strokeLine(double x0, double y0, double x1, double y1) = 0;
    virtual void fillCircle(double cx, double cy, double r) = 0;
    virtual void strokeCircle(double cx, double cy, double r) = 0;
    // The text in the fill colour, its alphabetic baseline at y, placed about x by the alignment.
    virtual void fillText(std::string_view text, double x, double y) = 0;
    // The advance width of the text in the current font, kerning included.
    virtual double measureText(std::string_view text) = 0;
};

}  // namespace pelmora
