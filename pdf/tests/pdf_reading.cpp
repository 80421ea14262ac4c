// PDFs read back with qpdf and rendered with pdftoppm, and the image fixtures the tests embed.
#include "pdf/tests/pdf_reading.h"

#include "artwork/tests/jpeg_kinds.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

#include <zlib.h>

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace pelmora::testing {
namespace {

// Composes two matrices so that a point is transformed by m first and then by n. This uses PDF's
// row-vector form [a b 0; c d 0; e f 1]. For example, m moving by 10 in x followed by n scaling by
// 2 gives e = 10*2 + 0 + 0 = 20.
Matrix multiply(const Matrix& m, const Matrix& n) {  // m then n
    return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d,       m.c * n.a + m.d * n.c,
            m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

// Follows the operators of a content stream far enough to know where images, rectangles and
// texts land: the graphics state stack with its matrix and fill colour, and the text state.
class ContentWalker : public QPDFObjectHandle::ParserCallbacks {
public:
    // page is held by reference and receives everything found, so it must outlive the walker.
    // images maps the page's image resource names to their streams, which lets a Do operand be
    // turned into an object number.
    explicit ContentWalker(PageContent& page, std::map<std::string, QPDFObjectHandle> images)
        : page_(page), images_(std::move(images)) {}

    // qpdf calls this once per token of the content stream. Operands pile up in operands_ until an
    // operator arrives and reads them by position. Operators not listed here just discard their
    // operands.
    void handleObject(QPDFObjectHandle obj) override {
        if (!obj.isOperator()) {
            operands_.push_back(obj);
            return;
        }
        const std::string op = obj.getOperatorValue();
        // q saves a copy of the whole state, including matrix, fill colour and clip, and the
        // matching Q restores it. Anything set between them is therefore undone at the Q.
        if (op == "q")
            stack_.push_back(state_);
        else if (op == "Q") {
            // Q puts back the state saved by the latest q, dropping any cm, rg or clip set since
            // then.
            state_ = stack_.back();
            stack_.pop_back();
        } else if (op == "cm")
            state_.ctm = multiply(matrix(0), state_.ctm);
        else if (op == "rg")
            state_.r = num(0), state_.g = num(1), state_.b = num(2);
        else if (op == "re")
            pendingRect_ = {num(0), num(1), num(2), num(3), 0, 0, 0};
        else if (op == "W")
            clipping_ = true;
        else if (op == "n") {
            // W only raises a flag, and the clip takes effect at the following n. The stored box
            // is the rectangle's operands as written; it is not transformed by the current matrix.
            if (clipping_) state_.clip = Box{pendingRect_.x, pendingRect_.y, pendingRect_.w, pendingRect_.h};
            clipping_ = false;
        } else if (op == "f") {
            // re only records the rectangle, and f is what counts it as drawn. It copies the
            // colour that rg last set, which is in the 0 to 1 range of the operators.
            FilledRect r = pendingRect_;
            r.r = state_.r, r.g = state_.g, r.b = state_.b;
            page_.rects.push_back(r);
            page_.order.push_back("rect");
        } else if (op == "Do") {
            // Looks the name up in the page's image resources; at() throws when the name is not
            // among them. The current matrix is kept as the image's placement.
            const std::string name = operands_.at(0).getName();
            page_.images.push_back({name, images_.at(name).getObjectID(), state_.ctm, state_.clip});
            page_.order.push_back("image");
        } else if (op == "Tf")
            font_ = operands_.at(0).getName(), size_ = num(1);
        else if (op == "Tm")
            textMatrix_ = matrix(0);
        else if (op == "Tj") {
            // Text placement is the text matrix followed by the current matrix. Tm replaces the
            // text matrix rather than combining with it.
            page_.texts.push_back({operands_.at(0).getStringValue(), font_, size_, multiply(textMatrix_, state_.ctm),
                                   state_.r, state_.g, state_.b});
            page_.order.push_back("text");
        }
        // Clearing here makes each operator see only the operands that came directly before it.
        operands_.clear();
    }
    // Nothing is pending at the end of a stream: every operator has already been handled as it
    // arrived.
    void handleEOF() override {}

private:
    // The part of the graphics state that q and Q save and restore; the default matrix is the
    // identity.
    struct State {
        Matrix ctm;
        double r = 0, g = 0, b = 0;
        std::optional<Box> clip;
    };
    // at() throws std::out_of_range when the operator has fewer operands than read.
    double num(std::size_t i) { return operands_.at(i).getNumericValue(); }
    // Reads six consecutive operands starting at i as a matrix [a b c d e f].
    Matrix matrix(std::size_t i) { return {num(i), num(i + 1), num(i + 2), num(i + 3), num(i + 4), num(i + 5)}; }

    PageContent& page_;
    std::map<std::string, QPDFObjectHandle> images_;
    std::vector<QPDFObjectHandle> operands_;
    State state_;
    std::vector<State> stack_;
    // Its colour fields stay zero until f copies the fill colour into a copy of it.
    FilledRect pendingRect_{};
    // Set by W and cleared by the next n, whether or not that n applies a clip.
    bool clipping_ = false;
    std::string font_;
    double size_ = 0;
    Matrix textMatrix_;
};

// Appends one PNG chunk: a 4-byte big-endian body length, the 4-byte type, the body, and a CRC-32
// over the type and body. For IEND, the body is empty, so the length bytes are 00 00 00 00 and
// only the type is covered by the CRC.
void pngChunk(Bytes& out, const char* type, const Bytes& body) {
    const auto n = static_cast<std::uint32_t>(body.size());
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(n >> s));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    const auto crc = static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size())));
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(crc >> s));
}

}  // namespace

// bytes_ is declared before pdf_, so it is filled before qpdf is given a pointer into it. The copy
// also stays available for classicXrefOnly.
ReadPdf::ReadPdf(const Bytes& bytes) : bytes_(bytes), pdf_(std::make_unique<QPDF>()) {
    pdf_->processMemoryFile("test.pdf", reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
}

// Walks every page in document order and builds one PageContent per page from its media box, box
// keys and parsed content streams.
std::vector<PageContent> ReadPdf::pages() {
    std::vector<PageContent> out;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*pdf_).getAllPages()) {
        PageContent content;
        QPDFObjectHandle box = page.getObjectHandle().getKey("/MediaBox");
        // Items 2 and 3 are the upper-right corner, and they equal the page size only because the
        // origin is required to be 0 0.
        if (box.getArrayItem(0).getNumericValue() != 0 || box.getArrayItem(1).getNumericValue() != 0)
            throw std::runtime_error("media box does not start at 0 0");
        content.width = box.getArrayItem(2).getNumericValue();
        content.height = box.getArrayItem(3).getNumericValue();
        // The size check excludes a bare "Box"; keys carry their leading slash, as in "/MediaBox".
        for (const std::string& key : page.getObjectHandle().getKeys())
            if (key.size() > 3 && key.compare(key.size() - 3, 3, "Box") == 0) content.boxes.push_back(key);
        ContentWalker walker(content, page.getImages());
        page.parseContents(&walker);
        out.push_back(std::move(content));
    }
    return out;
}

std::optional<std::string> ReadPdf::info(const std::string& key) {
    QPDFObjectHandle info = pdf_->getTrailer().getKey("/Info");
    // Keys are given with their slash, as in "/Title". A missing Info dictionary and a missing
    // entry both give nullopt.
    if (!info.isDictionary() || !info.hasKey(key)) return std::nullopt;
    return info.getKey(key).getUTF8Value();
}

// A soft mask is itself an image stream, so it is counted alongside the image that uses it.
std::map<int, QPDFObjectHandle> ReadPdf::imageObjects() {
    std::map<int, QPDFObjectHandle> out;
    for (QPDFObjectHandle& obj : pdf_->getAllObjects())
        if (obj.isStream() && obj.getDict().getKey("/Subtype").isNameAndEquals("/Image"))
            out.emplace(obj.getObjectID(), obj);
    return out;
}

// Three checks must all pass. Every cross-reference entry is of type 1, meaning an uncompressed
// object at a file offset. No object stream or cross-reference stream exists. The startxref offset
// in the last 64 bytes points at an "xref" keyword.
bool ReadPdf::classicXrefOnly() {
    for (const auto& [og, entry] : pdf_->getXRefTable())
        if (entry.getType() != 1) return false;
    for (QPDFObjectHandle& obj : pdf_->getAllObjects())
        if (obj.isStream() && (obj.getDict().getKey("/Type").isNameAndEquals("/ObjStm") ||
                               obj.getDict().getKey("/Type").isNameAndEquals("/XRef")))
            return false;
    // startxref must point at the keyword of a table, not at a cross-reference stream.
    const std::string text(bytes_.begin() + static_cast<std::ptrdiff_t>(bytes_.size() > 64 ? bytes_.size() - 64 : 0),
                           bytes_.end());
    // rfind picks the last startxref in the tail, which is the one a reader follows.
    const std::size_t at = text.rfind("startxref\n");
    if (at == std::string::npos) return false;
    // The number starts right after the 10 characters of "startxref\n"; stoul throws when no
    // digits follow.
    const std::size_t offset = std::stoul(text.substr(at + 10));
    // The bounds check comes first so that memcmp never reads past the end of the file.
    return offset + 5 <= bytes_.size() && std::memcmp(bytes_.data() + offset, "xref\n", 5) == 0;
}

std::string writeTemp(const Bytes& bytes, const std::string& name) {
    // One folder per process: ctest runs the tests of this executable side by side.
    const auto dir = std::filesystem::temp_directory_path() / ("pelmora-pdf-tests-" + std::to_string(getpid()));
    // This is a no-op when the folder already exists. A file of the same name is overwritten,
    // which is why callers number their file names.
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

// Standard error is merged into the output by the appended 2>&1. The output is read in chunks of
// up to 511 characters. The status is what pclose returns, where 0 means success.
CommandOutput runCommand(const std::string& command) {
    std::string output;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return {-1, "could not run " + command};
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), buf.size(), p)) output += buf.data();
    return {pclose(p), output};
}

CheckResult qpdfCheck(const Bytes& pdf) {
    // The counter keeps file names distinct between calls within one process.
    static int serial = 0;
    const std::string path = writeTemp(pdf, "check-" + std::to_string(++serial) + ".pdf");
    const CommandOutput run = runCommand("qpdf --check '" + path + "'");
    std::filesystem::remove(path);
    // Exit status 3 means warnings: those fail the check as well.
    return {run.status == 0 && run.output.find("No syntax or stream encoding errors") != std::string::npos, run.output};
}

// Pixels are stored row-major at 3 bytes each, from the top-left. For example, on a 16-pixel-wide
// image, (8, 8) starts at byte (8*16 + 8)*3 = 408. at() throws past the end.
std::array<int, 3> Rendering::at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
    return {rgb.at(i), rgb.at(i + 1), rgb.at(i + 2)};
}

// Renders only the requested page with -f and -l. With -singlefile, pdftoppm writes the image to
// the output base name plus ".ppm". The base name is the temporary path minus its 4-character
// ".pdf".
Rendering renderPage(const Bytes& pdf, int page, int dpi) {
    static int serial = 0;
    const std::string path = writeTemp(pdf, "render-" + std::to_string(++serial) + ".pdf");
    const std::string out = path.substr(0, path.size() - 4);
    const CommandOutput run = runCommand("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
                                         std::to_string(page) + " -singlefile '" + path + "' '" + out + "'");
    std::filesystem::remove(path);
    if (run.status != 0) throw std::runtime_error("pdftoppm failed: " + run.output);
    std::ifstream ppm(out + ".ppm", std::ios::binary);
    std::string magic;
    int max = 0;
    Rendering r;
    ppm >> magic >> r.w >> r.h >> max;
    // Skips the single whitespace byte that ends a binary PPM header, so the read that follows
    // starts at the first pixel.
    ppm.get();
    if (magic != "P6" || max != 255) throw std::runtime_error("pdftoppm wrote no 8-bit PPM");
    r.rgb.resize(static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h) * 3);
    ppm.read(reinterpret_cast<char*>(r.rgb.data()), static_cast<std::streamsize>(r.rgb.size()));
    std::filesystem::remove(out + ".ppm");
    return r;
}

Bytes makeJpegOf(int w, int h, int channels, const Bytes& pixels, int quality, bool adobeMarker) {
    return writeJpeg(w, h, channels, pixels, {.quality = quality, .adobeMarker = adobeMarker});
}

Bytes makeJpeg(int w, int h, int channels, int quality) {
    Bytes pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * static_cast<std::size_t>(channels));
    // Every pixel gets the same value, with channel k set to 96 + 40k: grey is 96 and RGB is (96,
    // 136, 176).
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(96 + (i % channels) * 40);
    return makeJpegOf(w, h, channels, pixels, quality, false);
}

Bytes makeCmykJpeg(int w, int h, const Bytes& cmyk, bool adobeMarker) {
    // Quality is fixed at 95, and the samples go in as given.
    return makeJpegOf(w, h, 4, cmyk, 95, adobeMarker);
}

Bytes makePng(int w, int h, int colorType, int bitDepth, const Bytes& samples) {
    // Colour type 0 gives 1 channel, 2 gives 3, 4 gives 2, and any other value gives 4.
    const int channels = colorType == 0 ? 1 : colorType == 2 ? 3 : colorType == 4 ? 2 : 4;
    // Example: 5 pixels of RGBA at 16 bits is 5 * 4 * 2 = 40 bytes per row. samples must hold h
    // such rows.
    const std::size_t rowBytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(channels) * (bitDepth / 8);
    Bytes raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);  // filter: none
        raw.insert(raw.end(), samples.begin() + static_cast<std::ptrdiff_t>(y * rowBytes),
                   samples.begin() + static_cast<std::ptrdiff_t>((y + 1) * rowBytes));
    }
    // compressBound gives the worst-case zlib size. compress then lowers packedSize to the actual
    // length, and the buffer is cut to it.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(packedSize);

    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    for (int v : {w, h})
        for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<std::uint8_t>(v >> s));
    // IHDR ends with bit depth, colour type, and compression, filter and interlace methods all 0,
    // for 13 bytes in total.
    ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(bitDepth), static_cast<std::uint8_t>(colorType), 0, 0, 0});
    pngChunk(out, "IHDR", ihdr);
    pngChunk(out, "IDAT", packed);
    pngChunk(out, "IEND", {});
    return out;
}

// The pixel size is stored as given and not read from the bytes, so tests can pass sizes that
// disagree with the image.
ImageRef assetOf(Bytes bytes, std::string mime, int w, int h, const std::string& id) {
    auto asset = std::make_shared<ImageAsset>();
    asset->id = id;
    asset->mime = std::move(mime);
    asset->pxW = w;
    asset->pxH = h;
    asset->bytes = std::move(bytes);
    return asset;
}

// A one-channel flat grey JPEG of quality 90.
ImageRef jpegAsset(int w, int h, const std::string& id) { return assetOf(makeJpeg(w, h, 1), "image/jpeg", w, h, id); }

}  // namespace pelmora::testing
