// A small PDF writer (ISO 32000) for what the exports need and nothing more.
//
//   PdfDocument doc;
//   doc.setInfo("Title", "Owls");
//   PdfImage art = doc.embedJpeg(asset);       // shares the asset's bytes, never copies them
//   PdfPage& page = doc.addPage(612, 792);      // points, origin lower left, y upwards
//   page.drawImage(art, 27, 29.24, 567, 733.52);
//   PdfBytes file = doc.save();                 // the file, as pieces; file.toVector() or writeTo(sink)
//
// Glossary: an image is embedded once into the document's resources and drawn on any number of
// pages; a page has a media box and one content stream. Pages get no crop, trim or bleed box. Text
// is drawn in one font, embedded as the subset of the glyphs the document shows.
//
// The file is written the classic way: every object at the top level, no object streams, a
// cross-reference table and trailer. The same calls give the same bytes: nothing depends on the
// clock, the locale or addresses.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "book/book.h"
#include "book/color.h"

namespace pelmora {

// An embedded image: its place in the document and its own pixel size, as read from its data.
struct PdfImage {
    std::size_t index = 0;
    int pxW = 0;
    int pxH = 0;
};

// A rectangle on a page, in points from its lower-left corner.
struct PdfBox {
    double x, y, w, h;
};

struct TextStyle {
    double size = 12;
    Rgb color;
    double rotationDegrees = 0;  // counter-clockwise, about the start of the baseline
};

// The bytes of a finished file as a list of pieces. Image data stays in the assets it came from;
// the file becomes one buffer only when asked, so building it holds no second copy of the art.
class PdfBytes {
public:
    std::size_t size() const { return size_; }

    // Hands every piece, in order, to sink(const std::uint8_t* data, std::size_t size).
    template <class Sink>
    void writeTo(Sink&& sink) const {
        for (const Piece& p : pieces_) sink(p.data, p.size);
    }

    std::vector<std::uint8_t> toVector() const;

private:
    friend class PdfDocument;
    struct Piece {
        std::shared_ptr<const void> owner;
        const std::uint8_t* data;
        std::size_t size;
    };
    void append(std::string text);
    void appendShared(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes);

    std::vector<Piece> pieces_;
    std::size_t size_ = 0;
};

class PdfDocument;

// One page under construction. Its drawing operations append to the content stream in call order.
class PdfPage {
public:
    // Draws `image` with its lower-left corner at (x, y), stretched to w × h points.
    void drawImage(const PdfImage& image, double x, double y, double w, double h);

    // The same, with nothing of the image showing outside the clip rectangle (points).
    void drawImageClipped(const PdfImage& image, double x, double y, double w, double h, const PdfBox& clip);

    // Fills a rectangle with a colour, without an outline.
    void fillRectangle(double x, double y, double w, double h, Rgb color);

    // Draws one line of UTF-8 text in the embedded text font (text_font.h: Helvetica-Bold's widths)
    // with its baseline starting at (x, y), rotated by style.rotationDegrees about that point.
    // Throws std::invalid_argument before drawing anything when the text holds a character
    // WinAnsiEncoding has no code for.
    void drawText(std::string_view utf8, double x, double y, const TextStyle& style);

private:
    friend class PdfDocument;
    PdfPage(double w, double h) : width_(w), height_(h) {}

    double width_;
    double height_;
    std::string content_;
    std::set<std::size_t> images_;
    bool usesFont_ = false;
    std::array<bool, 256> codes_{};  // the WinAnsi codes its text shows
};

class PdfDocument {
public:
    // Sets an Info entry (Title, Author, Producer, Creator, ...) to a UTF-8 text, stored as a text
    // string that carries any Unicode character. A key set again keeps its first place.
    void setInfo(std::string_view key, std::string_view utf8);

    // A new page of w × h points, after the others. The reference stays valid while the document lives.
    PdfPage& addPage(double w, double h);
    std::size_t pageCount() const { return pages_.size(); }

    // Embeds the JPEG bytes of `asset` as they are; the document keeps the asset alive instead of
    // copying its bytes. Throws std::invalid_argument when the bytes are not a JPEG it can embed.
    PdfImage embedJpeg(ImageRef asset);

    // Embeds the PNG bytes of `asset` losslessly, with a soft mask when the PNG has alpha. Throws
    // std::invalid_argument when the bytes are not a PNG.
    PdfImage embedPng(const ImageAsset& asset);

    // Serialises the document. The document may be changed and saved again afterwards.
    PdfBytes save() const;

private:
    struct Image {
        std::string dictionary;  // everything of the stream dictionary but /Length and /SMask
        std::shared_ptr<const void> owner;
        std::span<const std::uint8_t> data;
        std::string maskDictionary;  // empty without a soft mask
        std::shared_ptr<const std::vector<std::uint8_t>> mask;
    };
    PdfImage addImage(Image image, int pxW, int pxH);

    std::vector<std::pair<std::string, std::string>> info_;
    std::deque<PdfPage> pages_;
    std::vector<Image> images_;
};

// The filter list of the save dialogs that export a PDF: "PDF", with the extension pdf.
std::span<const FileFilter> pdfFileFilters();

}  // namespace pelmora
