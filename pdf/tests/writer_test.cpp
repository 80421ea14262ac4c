// The PDF writer: document structure, images of every kind, text, fonts, numbers and strings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>

#include <qpdf/Buffer.hh>

#include "pdf/tests/pdf_reading.h"
#include "pdf/writer/pdf_document.h"
#include "pdf/writer/pdf_syntax.h"
#include "pdf/writer/standard_font.h"

namespace pelmora {
namespace {

using testing::Bytes;
using testing::ReadPdf;

// A failed qpdf check is reported without stopping the test, so the caller still gets the bytes
// and goes on checking.
Bytes saved(const PdfDocument& doc) {
    Bytes bytes = doc.save().toVector();
    const auto check = testing::qpdfCheck(bytes);
    EXPECT_TRUE(check.ok) << check.output;
    return bytes;
}

// Copies a qpdf buffer into Bytes so it can be compared with fixture bytes.
Bytes bufferBytes(const std::shared_ptr<Buffer>& buffer) {
    return Bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
}

TEST(PdfNumber, PrintsPlainDecimalsThatReadBackExactly) {
    struct Case {
        double value;
        const char* text;
    };
    // Negative zero prints as "0", small values come out as plain decimals with no exponent, and
    // the largest value still below 1e21 prints all its digits.
    for (const Case& c : {Case{612, "612"},
                          {29.24, "29.24"},
                          {-0.5, "-0.5"},
                          {-0.0, "0"},
                          {1254.809376, "1254.809376"},
                          {1e-7, "0.0000001"},
                          {-1.5e-9, "-0.0000000015"},
                          {123456789012345680000.0, "123456789012345680000"}})
        EXPECT_EQ(pdfNumber(c.value), c.text) << c.value;
    // NaN, infinity, and values from 1e21 up are refused.
    for (double bad : {double(NAN), double(INFINITY), 1e21}) EXPECT_THROW(pdfNumber(bad), std::invalid_argument) << bad;
}

TEST(PdfTextString, IsUtf16BigEndianWithByteOrderMark) {
    EXPECT_EQ(pdfTextString("A\xC3\xA9"), "<FEFF004100E9>");
    // 0x1F989 - 0x10000 = 0xF989. Its high 10 bits, 0x3E, added to D800 give D83E, and its low 10
    // bits, 0x189, added to DC00 give DD89.
    EXPECT_EQ(pdfTextString("\xF0\x9F\xA6\x89"), "<FEFFD83EDD89>");  // U+1F989 as a surrogate pair
    EXPECT_EQ(pdfTextString(""), "<FEFF>");
    // These are a truncated sequence, an overlong encoding, an encoded surrogate, and a byte that
    // never occurs in UTF-8.
    for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xFF"})
        EXPECT_THROW(pdfTextString(bad), std::invalid_argument) << bad;
}

TEST(PdfDocument, InfoEntriesReadBackAsTheSameUnicodeText) {
    PdfDocument doc;
    const std::string title =
        "Eulen \xE2\x80\x94 Ausmalbuch f\xC3\xBCr Kinder \xF0\x9F\xA6\x89 \xE6\x97\xA5\xE6\x9C\xAC";
    // Keys are set without a slash but read back with one. Creator is never set, so it reads back
    // as nullopt.
    doc.setInfo("Title", title);
    doc.setInfo("Author", "Zo\xC3\xAB");
    doc.setInfo("Producer", "Pelmora");
    doc.setInfo("Author", "Zo\xC3\xAB Ng");  // a second value replaces the first
    doc.addPage(100, 100);
    ReadPdf pdf(saved(doc));
    EXPECT_EQ(pdf.info("/Title"), title);
    EXPECT_EQ(pdf.info("/Author"), "Zo\xC3\xAB Ng");
    EXPECT_EQ(pdf.info("/Producer"), "Pelmora");
    EXPECT_EQ(pdf.info("/Creator"), std::nullopt);
    // Even plain ASCII is stored as UTF-16BE with a byte-order mark.
    const std::string raw = pdf.qpdf().getTrailer().getKey("/Info").getKey("/Producer").getStringValue();
    // The length 16 is needed because of the embedded zero bytes: 2 bytes of byte-order mark plus
    // 7 characters of 2 bytes each.
    EXPECT_EQ(raw, std::string("\xFE\xFF\0P\0e\0l\0m\0o\0r\0a", 16));
}

TEST(PdfDocument, PagesHaveTheirSizeAndAMediaBoxOnly) {
    PdfDocument doc;
    doc.addPage(612, 792);
    doc.addPage(1254.809376, 810);
    // The second page has a fractional width, which must read back exactly, and no page may carry
    // any box other than /MediaBox.
    auto pages = ReadPdf(saved(doc)).pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].width, 612);
    EXPECT_EQ(pages[0].height, 792);
    EXPECT_EQ(pages[1].width, 1254.809376);
    EXPECT_EQ(pages[1].boxes, std::vector<std::string>{"/MediaBox"});
}

TEST(PdfDocument, FileIsClassicAndTheSameForTheSameCalls) {
    // Builds the same document twice, with one image shared by three pages and rotated text. The
    // two outputs must be equal byte for byte.
    const auto build = [] {
        PdfDocument doc;
        doc.setInfo("Title", "Same");
        PdfImage art = doc.embedJpeg(testing::jpegAsset(40, 30));
        for (int i = 0; i < 3; ++i) doc.addPage(200, 300).drawImage(art, 10, 20, 40, 30);
        doc.addPage(200, 300).drawText("Spine", 100, 150, {12, {255, 255, 255}, -90});
        return doc.save().toVector();
    };
    const Bytes first = build();
    EXPECT_EQ(first, build());
    ReadPdf pdf(first);
    EXPECT_TRUE(pdf.classicXrefOnly());
    // The file's first 8 bytes are the version header.
    EXPECT_EQ(std::string(first.begin(), first.begin() + 8), "%PDF-1.4");
}

TEST(PdfDocument, JpegIsEmbeddedAsItIsWithItsFrameHeader) {
    struct Case {
        const char* name;
        Bytes bytes;
        int w, h;
        const char* colorSpace;
        bool decodeInverted;
    };
    // 6 * 4 pixels of 4 channels each, all at 128.
    const Bytes cmyk(6 * 4 * 4, 128);
    const std::vector<Case> cases = {
        {"grey", testing::makeJpeg(33, 17, 1), 33, 17, "/DeviceGray", false},
        {"rgb", testing::makeJpeg(640, 480, 3), 640, 480, "/DeviceRGB", false},
        {"cmyk adobe", testing::makeCmykJpeg(6, 4, cmyk, true), 6, 4, "/DeviceCMYK", true},
        {"cmyk plain", testing::makeCmykJpeg(6, 4, cmyk, false), 6, 4, "/DeviceCMYK", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument doc;
        // The size given to the asset is 1 x 1, so width and height can only come from the JPEG
        // frame header.
        auto asset = testing::assetOf(c.bytes, "image/jpeg", 1, 1);  // pxW/pxH deliberately wrong
        PdfImage image = doc.embedJpeg(asset);
        EXPECT_EQ(image.pxW, c.w);
        EXPECT_EQ(image.pxH, c.h);
        doc.addPage(100, 100).drawImage(image, 0, 0, 100, 100);
        ReadPdf pdf(saved(doc));
        auto images = pdf.imageObjects();
        ASSERT_EQ(images.size(), 1u);
        QPDFObjectHandle stream = images.begin()->second;
        QPDFObjectHandle dict = stream.getDict();
        EXPECT_EQ(dict.getKey("/Width").getIntValue(), c.w);
        EXPECT_EQ(dict.getKey("/Height").getIntValue(), c.h);
        EXPECT_EQ(dict.getKey("/ColorSpace").getName(), c.colorSpace);
        EXPECT_EQ(dict.getKey("/BitsPerComponent").getIntValue(), 8);
        EXPECT_EQ(dict.getKey("/Filter").getName(), "/DCTDecode");
        // An absent key reads back as a null object, so "null" means no Decode array. Only
        // Adobe-marked CMYK gets the inverting Decode.
        EXPECT_EQ(dict.getKey("/Decode").unparse(), c.decodeInverted ? "[ 1 0 1 0 1 0 1 0 ]" : "null");
        // The raw stream data equals the fixture, so the JPEG is stored without being re-encoded.
        EXPECT_EQ(bufferBytes(stream.getRawStreamData()), c.bytes);
    }
}

// A reader shows Adobe-inverted CMYK in its intended colour: cyan stays cyan.
TEST(PdfDocument, AdobeCmykJpegRendersInItsColor) {
    const int w = 16, h = 16;
    Bytes inverted;  // cyan (C 255, M 0, Y 0, K 0), stored inverted as Adobe's applications do
    for (int i = 0; i < w * h; ++i) inverted.insert(inverted.end(), {0, 255, 255, 255});
    PdfDocument doc;
    PdfImage image = doc.embedJpeg(testing::assetOf(testing::makeCmykJpeg(w, h, inverted, true), "image/jpeg", w, h));
    doc.addPage(16, 16).drawImage(image, 0, 0, 16, 16);
    // At 72 dpi the 16-point page is 16 x 16 pixels, so (8, 8) lies inside the image.
    const auto rgb = testing::renderPage(saved(doc), 1, 72).at(8, 8);
    // The bounds are loose because the colour passes through JPEG compression and a CMYK to RGB
    // conversion.
    EXPECT_LT(rgb[0], 80) << "red of cyan";
    EXPECT_GT(rgb[1], 150) << "green of cyan";
    EXPECT_GT(rgb[2], 200) << "blue of cyan";
}

TEST(PdfDocument, PngIsEmbeddedLosslesslyWithAlphaAsSoftMask) {
    struct Case {
        const char* name;
        int colorType, bitDepth;
        int colorChannels;
        bool alpha;
    };
    const int w = 5, h = 3;
    for (const Case& c : {Case{"grey", 0, 8, 1, false}, Case{"rgb", 2, 8, 3, false}, Case{"grey alpha", 4, 8, 1, true},
                          Case{"rgba", 6, 8, 3, true}, Case{"rgba 16-bit", 6, 16, 3, true}}) {
        SCOPED_TRACE(c.name);
        // Example: "rgba 16-bit" has 3 + 1 = 4 channels of 2 bytes each.
        const int channels = c.colorChannels + (c.alpha ? 1 : 0);
        const int sampleBytes = c.bitDepth / 8;
        Bytes samples, color, alpha;
        for (int p = 0; p < w * h; ++p)
            for (int k = 0; k < channels; ++k)
                for (int s = 0; s < sampleBytes; ++s) {
                    // The value wraps modulo 256. Each sample's bytes go to either the colour or
                    // the alpha list in their big-endian order, which gives the expected decoded
                    // streams. For example, p = 1, k = 3, s = 1 gives 17 + 183 + 7 = 207.
                    const auto v = static_cast<std::uint8_t>(p * 17 + k * 61 + s * 7);
                    samples.push_back(v);
                    (k < c.colorChannels ? color : alpha).push_back(v);
                }
        PdfDocument doc;
        PdfImage image = doc.embedPng(
            *testing::assetOf(testing::makePng(w, h, c.colorType, c.bitDepth, samples), "image/png", w, h));
        EXPECT_EQ(image.pxW, w);
        EXPECT_EQ(image.pxH, h);
        doc.addPage(50, 30).drawImage(image, 0, 0, 50, 30);
        ReadPdf pdf(saved(doc));
        auto pages = pdf.pages();
        ASSERT_EQ(pages[0].images.size(), 1u);
        // The drawn image is found by its object number because imageObjects also holds the soft
        // mask.
        QPDFObjectHandle stream = pdf.imageObjects().at(pages[0].images[0].objectId);
        QPDFObjectHandle dict = stream.getDict();
        EXPECT_EQ(dict.getKey("/ColorSpace").getName(), c.colorChannels == 1 ? "/DeviceGray" : "/DeviceRGB");
        EXPECT_EQ(dict.getKey("/BitsPerComponent").getIntValue(), c.bitDepth);
        EXPECT_EQ(dict.getKey("/Filter").getName(), "/FlateDecode");
        // getStreamData undoes the Flate filter, so this compares the decoded samples with the
        // PNG's colour samples: the image is stored losslessly and without PNG row filter bytes.
        EXPECT_EQ(bufferBytes(stream.getStreamData()), color);
        ASSERT_EQ(dict.hasKey("/SMask"), c.alpha);
        if (c.alpha) {
            QPDFObjectHandle mask = dict.getKey("/SMask");
            EXPECT_EQ(mask.getDict().getKey("/ColorSpace").getName(), "/DeviceGray");
            EXPECT_EQ(mask.getDict().getKey("/Width").getIntValue(), w);
            EXPECT_EQ(bufferBytes(mask.getStreamData()), alpha);
        }
    }
}

TEST(PdfDocument, RefusesImageBytesItCannotRead) {
    const Bytes png = testing::makePng(2, 2, 0, 8, Bytes(4, 9));
    const Bytes jpeg = testing::makeJpeg(8, 8, 3);
    // Keeps only the first 12 bytes of the JPEG.
    Bytes truncated(jpeg.begin(), jpeg.begin() + 12);
    Bytes sixteenBitJpeg = jpeg;  // precision byte of the frame header patched to 12
    // Finds the first 0xFF 0xC0 frame marker after the start-of-image marker. The precision byte
    // sits 4 bytes on, past the 2 marker bytes and the 2 length bytes.
    for (std::size_t i = 2; i + 4 < sixteenBitJpeg.size(); ++i)
        if (sixteenBitJpeg[i] == 0xFF && sixteenBitJpeg[i + 1] == 0xC0) {
            sixteenBitJpeg[i + 4] = 12;
            break;
        }
    struct Case {
        const char* name;
        Bytes bytes;
        bool asPng;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"png as jpeg", png, false, "not a JPEG image: no start-of-image marker"},
        {"truncated jpeg", truncated, false, "not a JPEG image: truncated"},
        {"12-bit jpeg", sixteenBitJpeg, false, "JPEG images of 12 bits per sample cannot be embedded"},
        {"empty", {}, false, "not a JPEG image: no start-of-image marker"},
        {"jpeg as png", jpeg, true, "not a PNG image: no PNG signature"},
        {"broken png", Bytes(png.begin(), png.begin() + 20), true, "not a PNG image: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument doc;
        auto asset = testing::assetOf(c.bytes, c.asPng ? "image/png" : "image/jpeg", 1, 1);
        try {
            c.asPng ? doc.embedPng(*asset) : doc.embedJpeg(asset);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            // rfind(message, 0) == 0 means the error text starts with the expected text. For the
            // broken PNG, only the "not a PNG image: " prefix is checked.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

TEST(PdfDocument, SharedImageIsStoredOnceAndDrawnWherePlaced) {
    PdfDocument doc;
    auto asset = testing::jpegAsset(300, 200);
    PdfImage image = doc.embedJpeg(asset);
    // The image's matrix must come out as width and height in a and d and the position in e and f,
    // with no rotation terms.
    doc.addPage(612, 792).drawImage(image, 27, 29.24, 567, 733.52);
    doc.addPage(612, 792).drawImage(image, 0.5, 0, 612, 408);
    ReadPdf pdf(saved(doc));
    EXPECT_EQ(pdf.imageObjects().size(), 1u);
    auto pages = pdf.pages();
    const testing::Matrix& m = pages[0].images.at(0).matrix;
    EXPECT_EQ(m.a, 567);
    EXPECT_EQ(m.d, 733.52);
    EXPECT_EQ(m.e, 27);
    EXPECT_EQ(m.f, 29.24);
    EXPECT_EQ(m.b, 0);
    EXPECT_EQ(m.c, 0);
    // Both pages refer to one image object, as the count of 1 above also shows.
    EXPECT_EQ(pages[1].images.at(0).objectId, pages[0].images.at(0).objectId);
    EXPECT_EQ(pages[1].images.at(0).matrix.e, 0.5);
}

TEST(PdfDocument, RectanglesAndTextInDrawingOrder) {
    PdfDocument doc;
    PdfPage& page = doc.addPage(300, 200);
    page.fillRectangle(10, 0, 12.5, 200, {31, 41, 55});
    page.drawText("Caf\xC3\xA9 \xE2\x80\x94 \xE2\x82\xAC(1)", 20, 100, {5.77152, {255, 255, 255}, -90});
    page.drawText("Up", 5, 5, {10, {0, 0, 0}, 90});
    ReadPdf pdf(saved(doc));
    auto pages = pdf.pages();
    const auto& p = pages.at(0);
    EXPECT_EQ(p.order, (std::vector<std::string>{"rect", "text", "text"}));
    ASSERT_EQ(p.rects.size(), 1u);
    EXPECT_EQ(p.rects[0].x, 10);
    EXPECT_EQ(p.rects[0].w, 12.5);
    EXPECT_EQ(p.rects[0].h, 200);
    // The fill colour 0 to 255 is read back as the operator's 0 to 1 value, for example 31/255.
    EXPECT_EQ(p.rects[0].r, 31.0 / 255);
    EXPECT_EQ(p.rects[0].b, 55.0 / 255);
    const testing::ShownText& t = p.texts.at(0);
    // In WinAnsiEncoding, e-acute is 0xE9, the em dash is 0x97 and the euro sign is 0x80.
    EXPECT_EQ(t.bytes, "Caf\xE9 \x97 \x80(1)");  // WinAnsiEncoding codes
    EXPECT_EQ(t.size, 5.77152);
    EXPECT_EQ(t.r, 1);
    // Rotated clockwise about the baseline start: the text runs downwards.
    EXPECT_EQ(t.matrix.a, 0);
    // A rotation of -90 gives [cos sin -sin cos] = [0 -1 1 0], placed at the baseline start (20,
    // 100).
    EXPECT_EQ(t.matrix.b, -1);
    EXPECT_EQ(t.matrix.c, 1);
    EXPECT_EQ(t.matrix.d, 0);
    EXPECT_EQ(t.matrix.e, 20);
    EXPECT_EQ(t.matrix.f, 100);
    // A rotation of +90 gives b = 1 and c = -1.
    EXPECT_EQ(p.texts.at(1).matrix.b, 1);
    EXPECT_EQ(p.texts.at(1).matrix.c, -1);
}

// The text font is embedded as a subset: the font dictionary names it with a subset tag, gives the
// widths of the codes shown and carries the font program, which an independent reader (fontTools)
// finds holding outlines for exactly the glyphs shown.
TEST(PdfDocument, TextFontIsEmbeddedAsTheSubsetOfTheGlyphsShown) {
    PdfDocument doc;
    // The codes shown across both pages are space, C, a, f, e-acute and em dash, so the font's
    // range spans 0x20 to 0xE9.
    doc.addPage(300, 200).drawText("Caf\xC3\xA9", 20, 100, {10, {0, 0, 0}, 0});
    doc.addPage(300, 200).drawText("\xE2\x80\x94 a", 20, 100, {10, {0, 0, 0}, 0});
    const Bytes bytes = saved(doc);
    ReadPdf pdf(bytes);
    QPDFObjectHandle page = pdf.qpdf().getAllPages().at(0);
    QPDFObjectHandle font = page.getKey("/Resources").getKey("/Font").getKey("/F1");
    EXPECT_EQ(font.getKey("/Subtype").getName(), "/Type1");
    const std::string name = font.getKey("/BaseFont").getName();
    // A subset name is six capital letters and a plus sign before the font name.
    EXPECT_TRUE(std::regex_match(name, std::regex("/[A-Z]{6}\\+NimbusSans-Bold"))) << name;
    EXPECT_EQ(font.getKey("/Encoding").getName(), "/WinAnsiEncoding");
    EXPECT_EQ(font.getKey("/FirstChar").getIntValue(), 0x20);  // space
    EXPECT_EQ(font.getKey("/LastChar").getIntValue(), 0xE9);   // e-acute
    QPDFObjectHandle widths = font.getKey("/Widths");
    // 0xE9 - 0x20 + 1 = 202 widths, one per code in the range. Index 'C' - 0x20 = 35 is the width
    // of C.
    ASSERT_EQ(widths.getArrayNItems(), 0xE9 - 0x20 + 1);
    EXPECT_EQ(widths.getArrayItem('C' - 0x20).getIntValue(), 722);
    EXPECT_EQ(widths.getArrayItem(0x97 - 0x20).getIntValue(), 1000);  // em dash
    QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
    EXPECT_EQ(descriptor.getKey("/FontName").getName(), name);
    QPDFObjectHandle program = descriptor.getKey("/FontFile3");
    ASSERT_TRUE(program.isStream());
    EXPECT_EQ(program.getDict().getKey("/Subtype").getName(), "/Type1C");

    auto data = program.getStreamData();
    const std::string path =
        testing::writeTemp(Bytes(data->getBuffer(), data->getBuffer() + data->getSize()), "font.cff");
    const testing::CommandOutput glyphs = testing::runCommand(
        "/usr/bin/python3 -c \"import sys; from fontTools.cffLib import CFFFontSet; from fontTools.pens.boundsPen "
        "import BoundsPen\n"
        "cff = CFFFontSet(); cff.decompile(open(sys.argv[1], 'rb'), None); font = cff[cff.fontNames[0]]\n"
        "drawn = []\n"
        "for name in font.charset:\n"
        "    pen = BoundsPen(None); font.CharStrings[name].draw(pen)\n"
        "    drawn += [name] if pen.bounds else []\n"
        "print(' '.join(sorted(drawn)))\" '" +
        path + "'");
    EXPECT_EQ(glyphs.status, 0) << glyphs.output;
    // The glyph names are sorted, which puts capital C first.
    EXPECT_EQ(glyphs.output, "C a eacute emdash f\n");  // neither the space nor .notdef has an outline
}

// Worked from 1000 units per em: HI = (722 + 278) * 5.77152 / 1000 = 5.77152; AV = (722 + 667) *
// 10 / 1000 = 13.89; e-acute, em dash and euro = (556 + 1000 + 556) / 1000 = 2.112; two spaces =
// 556 * 21.6 / 1000 = 12.0096.
TEST(HelveticaBold, WidthsComeFromTheFontMetricsWithoutKerning) {
    struct Case {
        const char* text;
        double size;
        double width;
    };
    // Advance widths: H 722, I 278, A 722, V 667 (AV has a kerning pair, which is left out),
    // e-acute 556, em dash 1000, euro 556, space 278.
    for (const Case& c : {Case{"HI", 5.77152, 5.77152},
                          {"AV", 10, 13.89},
                          {"\xC3\xA9\xE2\x80\x94\xE2\x82\xAC", 1, 2.112},
                          {"  ", 21.6, 12.0096},
                          {"", 12, 0}})
        EXPECT_NEAR(helveticaBoldWidth(c.text, c.size), c.width, 1e-12) << c.text;
}

TEST(HelveticaBold, CharacterOutsideWinAnsiFailsNamingIt) {
    struct Case {
        const char* text;
        const char* message;
    };
    // The message quotes the character only when it is printable. Tab, newline and U+0081 are
    // named by code point alone.
    for (const Case& c : {
             Case{"Ba\xC5\x9F", "Helvetica-Bold cannot show \"\xC5\x9F\" (U+015F): WinAnsiEncoding has no code for it"},
             {"\xF0\x9F\xA6\x89",
              "Helvetica-Bold cannot show \"\xF0\x9F\xA6\x89\" (U+1F989): WinAnsiEncoding has no code for it"},
             {"a\tb", "Helvetica-Bold cannot show (U+0009): WinAnsiEncoding has no code for it"},
             {"line\n", "Helvetica-Bold cannot show (U+000A): WinAnsiEncoding has no code for it"},
             {"\xC2\x81", "Helvetica-Bold cannot show (U+0081): WinAnsiEncoding has no code for it"},
         }) {
        try {
            helveticaBoldWidth(c.text, 10);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        PdfDocument doc;
        // Drawing the same text on a page throws too, even with the default style.
        EXPECT_THROW(doc.addPage(10, 10).drawText(c.text, 0, 0, {}), std::invalid_argument);
    }
}

}  // namespace
}  // namespace pelmora
