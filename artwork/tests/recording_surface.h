// A Surface that records what the drawing code asks for, with the state each call was made in.
// Text widths are a fixed advance per character, so word-wrap cases can be worked by hand.
#pragma once

#include <string>
#include <vector>

#include "artwork/raster/surface.h"

namespace pelmora::testing {

struct Call {
    std::string op;  // "fillRect", "strokeLine", "fillCircle", "strokeCircle", "fillText"
    std::vector<double> args;
    std::string text;
    std::string fill, stroke, font;
    double lineWidth = 0;
    TextAlign align = TextAlign::left;
};

class RecordingSurface : public Surface {
public:
    explicit RecordingSurface(double advancePerChar = 10) : advance_(advancePerChar) {}

    void setFillColor(std::string_view c) override { fill_ = c; }
    void setStrokeColor(std::string_view c) override { stroke_ = c; }
    void setLineWidth(double px) override { lineWidth_ = px; }
    void setFont(std::string_view f) override { font_ = f; }
    void setTextAlign(TextAlign a) override { align_ = a; }
    void fillRect(double x, double y, double w, double h) override { record("fillRect", {x, y, w, h}); }
    void strokeLine(double x0, double y0, double x1, double y1) override { record("strokeLine", {x0, y0, x1, y1}); }
    void fillCircle(double cx, double cy, double r) override { record("fillCircle", {cx, cy, r}); }
    void strokeCircle(double cx, double cy, double r) override { record("strokeCircle", {cx, cy, r}); }
    void fillText(std::string_view text, double x, double y) override { record("fillText", {x, y}, std::string(text)); }
    double measureText(std::string_view text) override {
        // Characters, not bytes, so "©" is one.
        double n = 0;
        for (unsigned char c : text) n += (c & 0xc0) != 0x80;
        return n * advance_;
    }

    std::vector<Call> calls;

    std::vector<Call> only(const std::string& op) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.op == op) out.push_back(c);
        return out;
    }

private:
    void record(const char* op, std::vector<double> args, std::string text = {}) {
        calls.push_back({op, std::move(args), std::move(text), fill_, stroke_, font_, lineWidth_, align_});
    }
    double advance_;
    std::string fill_ = "#000000", stroke_ = "#000000", font_ = "10px sans-serif";
    double lineWidth_ = 1;
    TextAlign align_ = TextAlign::left;
};

}  // namespace pelmora::testing
