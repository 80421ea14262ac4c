// Test support: reads PDFs back with qpdf (an independent reader, never our writer) and makes the
// image fixtures the tests embed.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>

#include "book/book.h"

namespace pelmora::testing {

using Bytes = std::vector<std::uint8_t>;

// A transformation matrix [a b c d e f], as PDF writes it.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

struct Box {
    double x, y, w, h;
};

struct DrawnImage {
    std::string name;         // resource name
    int objectId = 0;         // the image's object number: equal numbers are one embedded image
    Matrix matrix;            // the image's unit square maps onto x e, y f, width a, height d
    std::optional<Box> clip;  // the rectangle a "re W n" clipped to, in page space (no cm before it)
};

struct FilledRect {
    double x, y, w, h;
    double r, g, b;
};

struct ShownText {
    std::string bytes;  // the string operand, as encoded
    std::string font;   // resource name
    double size = 0;
    Matrix matrix;  // the text matrix
    double r = 0, g = 0, b = 0;
};

struct PageContent {
    double width = 0, height = 0;    // of the media box, which starts at 0 0
    std::vector<std::string> boxes;  // page keys ending in "Box"
    std::vector<DrawnImage> images;
    std::vector<FilledRect> rects;
    std::vector<ShownText> texts;
    std::vector<std::string> order;  // "image", "rect" or "text", in drawing order
};

class ReadPdf {
public:
    explicit ReadPdf(const Bytes& bytes);

    QPDF& qpdf() { return *pdf_; }
    std::vector<PageContent> pages();
    // An Info entry as UTF-8, or nothing when the entry is absent.
    std::optional<std::string> info(const std::string& key);
    // Every image XObject of the file by object number.
    std::map<int, QPDFObjectHandle> imageObjects();
    // True when every object lies at the top level of a classic cross-reference table.
    bool classicXrefOnly();

private:
    Bytes bytes_;
    std::unique_ptr<QPDF> pdf_;
};

// The output of `qpdf --check` and whether it passed without warnings.
struct CheckResult {
    bool ok;
    std::string output;
};
CheckResult qpdfCheck(const Bytes& pdf);

// One page of a PDF (from 1) as poppler renders it (pdftoppm), in RGB, rows top to bottom.
struct Rendering {
    int w = 0, h = 0;
    Bytes rgb;
    std::array<int, 3> at(int x, int y) const;
};
Rendering renderPage(const Bytes& pdf, int page, int dpi);

// What a command printed on its standard output and standard error, and its exit status.
struct CommandOutput {
    int status;
    std::string output;
};
CommandOutput runCommand(const std::string& command);

// Writes bytes to a new file in the test's temporary folder and gives its path.
std::string writeTemp(const Bytes& bytes, const std::string& name);

// Fixtures. Pixel values are chosen by the callers; `pixels` holds rows top to bottom.
Bytes makeJpeg(int w, int h, int channels, int quality = 90);  // grey or RGB, flat mid tones
Bytes makeJpegOf(int w, int h, int channels, const Bytes& pixels, int quality = 95, bool adobeMarker = false);
Bytes makeCmykJpeg(int w, int h, const Bytes& cmyk, bool adobeMarker);  // samples written as given
// A PNG of colour type 0 (grey), 2 (RGB), 4 (grey + alpha) or 6 (RGBA), 8 or 16 bits a sample;
// 16-bit samples are given big-endian.
Bytes makePng(int w, int h, int colorType, int bitDepth, const Bytes& samples);

ImageRef jpegAsset(int w, int h, const std::string& id = "a");
ImageRef assetOf(Bytes bytes, std::string mime, int w, int h, const std::string& id = "a");

}  // namespace pelmora::testing
