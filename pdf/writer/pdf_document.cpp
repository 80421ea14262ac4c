// The PDF writer: objects, pages and their content streams, images, fonts, the cross-reference
// table.
#include "pdf/writer/pdf_document.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "pdf/writer/cff_subset.h"
#include "pdf/writer/image_data.h"
#include "pdf/writer/pdf_syntax.h"
#include "pdf/writer/standard_font.h"
#include "pdf/writer/text_font.h"

namespace pelmora {
namespace {

// A short alias, since nearly every operator below prints numbers through pdfNumber. That means a
// value that is not finite, or is 1e21 or larger, throws rather than being written.
std::string n(double value) { return pdfNumber(value); }

// The "rg" operator: each channel as a share of 255.
std::string fillColor(Rgb color) {
    // Each channel is divided by 255, so 255 prints as 1 and 0 as 0. Values in between get the
    // shortest digits pdfNumber finds.
    const auto share = [](std::uint8_t channel) { return n(static_cast<double>(channel) / 255); };
    return share(color.r) + " " + share(color.g) + " " + share(color.b) + " rg\n";
}

// An indirect reference to generation 0. Every object here is written with generation 0.
std::string ref(std::size_t object) { return std::to_string(object) + " 0 R"; }

// The resource name an image is drawn by. Its number is the image's index in the document, so the
// same image has the same name on every page that draws it.
std::string imageName(std::size_t index) { return "/Im" + std::to_string(index); }

// cos and sin of a rotation, exact for quarter turns so that a rotated text's matrix holds 0 and ±1.
std::pair<double, double> rotation(double degrees) {
    // fmod keeps the sign of `degrees`, so both positive and negative quarter turns are checked.
    // For example, 450 becomes 90 and gives {0, 1}, while -90 stays -90 and gives {0, -1}.
    const double turn = std::fmod(degrees, 360.0);
    if (turn == 0) return {1, 0};
    if (turn == 90 || turn == -270) return {0, 1};
    if (turn == 180 || turn == -180) return {-1, 0};
    if (turn == 270 || turn == -90) return {0, -1};
    // Any other angle goes through radians, using the original `degrees` rather than `turn`.
    const double radians = degrees * 3.14159265358979323846 / 180;
    return {std::cos(radians), std::sin(radians)};
}

// The six capitals that mark a font subset's name, from the codes it holds: equal subsets are named
// alike, so the same text gives the same bytes.
std::string subsetTag(const std::array<bool, 256>& codes) {
    // All 256 flags are mixed into the hash in code order, so two sets of codes that differ in any
    // flag usually get different tags.
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (bool used : codes) hash = (hash ^ (used ? 1u : 0u)) * 16777619u;
    std::string tag;
    // The hash is read as six base-26 digits, lowest first, with each digit becoming a capital
    // letter. 26^6 is below 2^32, so all six letters come from the hash.
    for (int i = 0; i < 6; ++i, hash /= 26) tag += static_cast<char>('A' + hash % 26);
    return tag;
}

// The text font's dictionary, descriptor and compressed program, embedded as the subset of the
// glyphs of `codes` (the WinAnsi codes the pages show), with their widths.
struct TextFontObjects {
    std::string font, descriptor;
    std::vector<std::uint8_t> program;
};
TextFontObjects textFontObjects(const std::array<bool, 256>& codes, const std::string& descriptorRef,
                                const std::string& programRef) {
    const TextFont& font = textFont();
    // Indexed by glyph number, not by code. It grows to the highest glyph a shown code maps to,
    // and glyphs no code reaches stay false.
    std::vector<bool> keep;
    int first = 256, last = -1;
    for (int c = 0; c < 256; ++c) {
        if (!codes[static_cast<std::size_t>(c)]) continue;
        first = std::min(first, c);
        last = std::max(last, c);
        const std::size_t glyph = font.glyphs[c];
        if (keep.size() <= glyph) keep.resize(glyph + 1);
        keep[glyph] = true;
    }
    if (last < 0) first = last = ' ';  // only empty texts: a width table of one entry
    const std::string name = "/" + subsetTag(codes) + "+" + std::string(font.postScriptName);
    std::string widths;
    // One width for every code from first to last, including codes no text shows. For example, if
    // only 'A' (65) and 'C' (67) are shown, FirstChar is 65, LastChar is 67, and 'B''s width fills
    // the gap.
    for (int c = first; c <= last; ++c) widths += (c > first ? " " : "") + std::to_string(font.widths[c]);
    TextFontObjects out;
    out.font = "<< /Type /Font /Subtype /Type1 /BaseFont " + name + " /FirstChar " + std::to_string(first) +
               " /LastChar " + std::to_string(last) + " /Widths [" + widths +
               "] /Encoding /WinAnsiEncoding /FontDescriptor " + descriptorRef + " >>";
    // Flags 32: the glyphs are of the standard Latin set, named as the encoding names them.
    out.descriptor = "<< /Type /FontDescriptor /FontName " + name + " /Flags 32 /FontBBox [" +
                     std::to_string(font.bbox[0]) + " " + std::to_string(font.bbox[1]) + " " +
                     std::to_string(font.bbox[2]) + " " + std::to_string(font.bbox[3]) + "] /ItalicAngle 0 /Ascent " +
                     std::to_string(font.ascent) + " /Descent " + std::to_string(font.descent) + " /CapHeight " +
                     std::to_string(font.capHeight) + " /StemV " + std::to_string(font.stemV) + " /FontFile3 " +
                     programRef + " >>";
    // The CFF program is subset to the kept glyphs and then deflated, to match the /FlateDecode
    // filter that save gives this stream.
    out.program = deflateBytes(subsetCff(font.program, keep));
    return out;
}

// /Length and /SMask are left out; save adds them when the object is written.
std::string imageDictionary(int w, int h, std::string_view colorSpace, int bits, std::string_view filter) {
    return "/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
           " /ColorSpace " + std::string(colorSpace) + " /BitsPerComponent " + std::to_string(bits) + " /Filter " +
           std::string(filter);
}

}  // namespace

// ---- PdfBytes

void PdfBytes::append(std::string text) {
    if (text.empty()) return;
    // The string moves into a shared owner, so the piece's pointer stays valid however many pieces
    // are added later. The pointer is taken only after the move.
    auto owned = std::make_shared<const std::string>(std::move(text));
    const auto* data = reinterpret_cast<const std::uint8_t*>(owned->data());
    const std::size_t size = owned->size();
    pieces_.push_back({std::move(owned), data, size});
    size_ += size;
}

// Nothing is copied: `owner` keeps the bytes alive for as long as the PdfBytes holds the piece.
void PdfBytes::appendShared(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    pieces_.push_back({std::move(owner), bytes.data(), bytes.size()});
    size_ += bytes.size();
}

std::vector<std::uint8_t> PdfBytes::toVector() const {
    std::vector<std::uint8_t> out;
    out.reserve(size_);  // reserved, not sized: the pieces are the only pass over the buffer
    // size_ is the sum of all piece sizes, so the reserve above means these inserts never
    // reallocate.
    for (const Piece& p : pieces_) out.insert(out.end(), p.data, p.data + p.size);
    return out;
}

// ---- PdfPage

void PdfPage::drawImage(const PdfImage& image, double x, double y, double w, double h) {
    // The cm matrix maps the image's unit square to w × h points at (x, y). For example, (27,
    // 29.24, 567, 733.52) prints "567 0 0 733.52 27 29.24 cm". The q/Q pair keeps that matrix from
    // reaching later drawing.
    content_ += "q\n" + n(w) + " 0 0 " + n(h) + " " + n(x) + " " + n(y) + " cm\n" + imageName(image.index) + " Do\nQ\n";
    // A set, so drawing one image several times lists it once in the page's resources.
    images_.insert(image.index);
}

void PdfPage::drawImageClipped(const PdfImage& image, double x, double y, double w, double h, const PdfBox& clip) {
    // "re W n" makes the rectangle the clip path without painting it. Because it sits inside q …
    // Q, the clip ends with this image.
    content_ += "q\n" + n(clip.x) + " " + n(clip.y) + " " + n(clip.w) + " " + n(clip.h) + " re\nW\nn\n" + n(w) +
                " 0 0 " + n(h) + " " + n(x) + " " + n(y) + " cm\n" + imageName(image.index) + " Do\nQ\n";
    images_.insert(image.index);
}

void PdfPage::fillRectangle(double x, double y, double w, double h, Rgb color) {
    // The fill colour is set inside q … Q, so it does not carry over to later operators.
    content_ += "q\n" + fillColor(color) + n(x) + " " + n(y) + " " + n(w) + " " + n(h) + " re\nf\nQ\n";
}

void PdfPage::drawText(std::string_view utf8, double x, double y, const TextStyle& style) {
    // winAnsiBytes throws before any page state changes, so a refused text leaves the content, the
    // codes and usesFont_ as they were.
    const std::string codes = winAnsiBytes(utf8);
    // The codes are recorded so that save can embed only the glyphs the pages actually show.
    for (char code : codes) codes_[static_cast<unsigned char>(code)] = true;
    const auto [c, s] = rotation(style.rotationDegrees);
    // The text matrix is [c s -s c x y]. At 90° it prints "0 1 -1 0 x y", so the baseline runs
    // upwards from (x, y).
    content_ += "q\nBT\n/F1 " + n(style.size) + " Tf\n" + fillColor(style.color) + n(c) + " " + n(s) + " " + n(-s) +
                " " + n(c) + " " + n(x) + " " + n(y) + " Tm\n" + pdfByteString(codes) + " Tj\nET\nQ\n";
    usesFont_ = true;
}

// ---- PdfDocument

void PdfDocument::setInfo(std::string_view key, std::string_view utf8) {
    // The value is encoded before the search, so invalid UTF-8 throws without touching info_.
    std::string value = pdfTextString(utf8);
    // A linear search is used. Replacing a value in place keeps the key's position, and entries
    // are written in this order.
    for (auto& entry : info_)
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    info_.emplace_back(std::string(key), std::move(value));
}

PdfPage& PdfDocument::addPage(double w, double h) {
    // A size that cannot be written is refused now, not when the document is saved.
    static_cast<void>(pdfNumber(w));
    static_cast<void>(pdfNumber(h));
    // pages_ is a deque: pushing at the back does not move existing pages, which keeps earlier
    // returned references valid.
    pages_.push_back(PdfPage(w, h));
    return pages_.back();
}

PdfImage PdfDocument::addImage(Image image, int pxW, int pxH) {
    images_.push_back(std::move(image));
    // The index is the image's position in images_. Images are never removed, so the index stays
    // valid.
    return {images_.size() - 1, pxW, pxH};
}

PdfImage PdfDocument::embedJpeg(ImageRef asset) {
    if (!asset) throw std::invalid_argument("no image to embed");
    const JpegFrame f = readJpegFrame(asset->bytes);
    // readJpegFrame refuses 2 components. A count of 1 is grey, 3 is RGB, and any other count is
    // written as CMYK.
    const char* space = f.components == 1 ? "/DeviceGray" : f.components == 3 ? "/DeviceRGB" : "/DeviceCMYK";
    Image image;
    image.dictionary = imageDictionary(f.width, f.height, space, 8, "/DCTDecode");
    // Adobe's applications store CMYK JPEG samples inverted and mark them with APP14; readers
    // decode the samples as stored, so the Decode array turns them back.
    if (f.components == 4 && f.adobeMarker) image.dictionary += " /Decode [1 0 1 0 1 0 1 0]";
    // The span is taken before the asset moves into owner; after the move, `asset` is empty.
    image.data = asset->bytes;
    image.owner = std::move(asset);
    return addImage(std::move(image), f.width, f.height);
}

PdfImage PdfDocument::embedPng(const ImageAsset& asset) {
    PngSamples png = readPngSamples(asset.bytes);
    Image image;
    image.dictionary = imageDictionary(png.width, png.height, png.colorComponents == 1 ? "/DeviceGray" : "/DeviceRGB",
                                       png.bitsPerComponent, "/FlateDecode");
    // The compressed colour samples move into a shared owner, and the span points into it, so the
    // data outlives the local PngSamples.
    auto color = std::make_shared<const std::vector<std::uint8_t>>(std::move(png.color));
    image.data = *color;
    image.owner = std::move(color);
    if (!png.alpha.empty()) {
        // The alpha samples become a grey image with the colour's size and bit depth. save links
        // it to the colour image as /SMask.
        image.maskDictionary =
            imageDictionary(png.width, png.height, "/DeviceGray", png.bitsPerComponent, "/FlateDecode");
        image.mask = std::make_shared<const std::vector<std::uint8_t>>(std::move(png.alpha));
    }
    return addImage(std::move(image), png.width, png.height);
}

PdfBytes PdfDocument::save() const {
    // Object numbers: catalog, page tree, Info, the font when any page shows text, the images
    // (each followed by its soft mask), then every page followed by its content stream.
    constexpr std::size_t catalogObj = 1, pagesObj = 2, infoObj = 3;
    std::size_t next = infoObj + 1;
    bool usesFont = false;
    for (const PdfPage& p : pages_) usesFont = usesFont || p.usesFont_;
    // Three consecutive numbers are used, for the font, its descriptor and its program, and only
    // when some page draws text. Otherwise they stay 0 and are never written.
    const std::size_t fontObj = usesFont ? next++ : 0;
    const std::size_t descriptorObj = usesFont ? next++ : 0;
    const std::size_t programObj = usesFont ? next++ : 0;
    std::vector<std::size_t> imageObj(images_.size()), maskObj(images_.size());
    for (std::size_t i = 0; i < images_.size(); ++i) {
        imageObj[i] = next++;
        maskObj[i] = images_[i].mask ? next++ : 0;
    }
    const std::size_t firstPageObj = next;
    // Number 0 is the free entry at the head of the table. For example, one page, one JPEG and no
    // text gives catalog 1, pages 2, info 3, image 4, page 5, content 6, so objectCount is 7.
    const std::size_t objectCount = next + 2 * pages_.size();  // one past the last number

    PdfBytes out;
    std::string text;  // gathered until a piece of image data interrupts it
    std::vector<std::size_t> offsets(objectCount, 0);
    // Text not yet flushed to `out` still counts, so an offset is the object's byte position in
    // the finished file.
    const auto offset = [&] { return out.size() + text.size(); };
    const auto object = [&](std::size_t number, std::string_view body) {
        offsets[number] = offset();
        text += std::to_string(number) + " 0 obj\n";
        text += body;
        text += "\nendobj\n";
    };
    const auto stream = [&](std::size_t number, std::string_view dictionary, std::shared_ptr<const void> owner,
                            std::span<const std::uint8_t> data) {
        offsets[number] = offset();
        text += std::to_string(number) + " 0 obj\n<< ";
        text += dictionary;
        text += " /Length " + std::to_string(data.size()) + " >>\nstream\n";
        // The gathered text is flushed before the shared data, so the pieces stay in file order.
        out.append(std::move(text));
        text.clear();
        out.appendShared(std::move(owner), data);
        text += "\nendstream\nendobj\n";
    };

    text += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";  // the second line marks the file as binary
    object(catalogObj, "<< /Type /Catalog /Pages " + ref(pagesObj) + " >>");
    std::string kids;
    for (std::size_t i = 0; i < pages_.size(); ++i) kids += (i ? " " : "") + ref(firstPageObj + 2 * i);
    object(pagesObj, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) + " >>");
    std::string info = "<<";
    for (const auto& [key, value] : info_) info += " /" + key + " " + value;
    object(infoObj, info + " >>");
    if (usesFont) {
        std::array<bool, 256> codes{};
        // One subset serves every page: it covers the union of the codes each page shows.
        for (const PdfPage& p : pages_)
            for (std::size_t c = 0; c < codes.size(); ++c) codes[c] = codes[c] || p.codes_[c];
        const TextFontObjects font = textFontObjects(codes, ref(descriptorObj), ref(programObj));
        object(fontObj, font.font);
        object(descriptorObj, font.descriptor);
        auto program = std::make_shared<const std::vector<std::uint8_t>>(font.program);
        stream(programObj, "/Subtype /Type1C /Filter /FlateDecode", program, *program);
    }
    for (std::size_t i = 0; i < images_.size(); ++i) {
        const Image& image = images_[i];
        std::string dictionary = image.dictionary;
        if (image.mask) dictionary += " /SMask " + ref(maskObj[i]);
        stream(imageObj[i], dictionary, image.owner, image.data);
        // The mask is written right after its image, matching the numbers given to maskObj above.
        if (image.mask) stream(maskObj[i], image.maskDictionary, image.mask, *image.mask);
    }
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        const PdfPage& page = pages_[i];
        const std::size_t pageObj = firstPageObj + 2 * i;
        std::string resources = "<<";
        // A page lists only what it uses: the font only if it draws text, and images in ascending
        // index, which is the set's order.
        if (page.usesFont_) resources += " /Font << /F1 " + ref(fontObj) + " >>";
        if (!page.images_.empty()) {
            resources += " /XObject <<";
            for (std::size_t index : page.images_) resources += " " + imageName(index) + " " + ref(imageObj[index]);
            resources += " >>";
        }
        resources += " >>";
        object(pageObj, "<< /Type /Page /Parent " + ref(pagesObj) + " /MediaBox [0 0 " + n(page.width_) + " " +
                            n(page.height_) + "] /Resources " + resources + " /Contents " + ref(pageObj + 1) + " >>");
        // The content stream is plain text, so it is gathered into `text` directly. Its offset is
        // set here because object() is not used for it.
        offsets[pageObj + 1] = offset();
        text += std::to_string(pageObj + 1) + " 0 obj\n<< /Length " + std::to_string(page.content_.size()) +
                " >>\nstream\n" + page.content_ + "\nendstream\nendobj\n";
    }

    const std::size_t xref = offset();
    // The entry for object 0 is the free-list head, with generation 65535.
    text += "xref\n0 " + std::to_string(objectCount) + "\n0000000000 65535 f \n";
    char entry[32];
    for (std::size_t i = 1; i < objectCount; ++i) {
        // Ten digits per offset: only a 64-bit build can reach past them.
        if constexpr (sizeof(std::size_t) > 4)
            if (offsets[i] > 9999999999u) throw std::runtime_error("PDF too large for a cross-reference table");
        // Every entry is exactly 20 bytes (ten digits, space, five digits, space, "n", space,
        // newline), as the table's fixed layout requires.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets[i]);
        text += entry;
    }
    text += "trailer\n<< /Size " + std::to_string(objectCount) + " /Root " + ref(catalogObj) + " /Info " +
            ref(infoObj) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    out.append(std::move(text));
    return out;
}

std::span<const FileFilter> pdfFileFilters() {
    // The arrays are static, so the returned span stays valid after the call.
    static constexpr std::array<std::string_view, 1> extensions{"pdf"};
    static constexpr std::array<FileFilter, 1> filters{{{"PDF", extensions}}};
    return filters;
}

}  // namespace pelmora
