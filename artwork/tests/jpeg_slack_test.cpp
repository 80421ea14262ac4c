// JPEGs as encoders and damaged copies bring them, made by libjpeg and edited byte by byte: what
// libjpeg decodes whole, with or without a warning, imports with the size of a full decode and
// prints as the original does; what loses picture data stays refused with its text.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include "artwork/image_import.h"
#include "artwork/raster/codec.h"
#include "artwork/raster/jpeg_reader.h"
#include "jpeg_kinds.h"
#include "pdf/interior.h"

namespace pelmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// libjpeg's own decode: the pixels and the warnings it gave (their message codes), or its error.
struct LibjpegDecode {
    // Left at zero when libjpeg fails before decompression starts. After that point they hold the
    // output size even if a later error is recorded.
    int w = 0, h = 0;
    Bytes pixels;
    // Message codes of the messages libjpeg emitted at level -1, which are its warnings, in the
    // order they came.
    std::vector<int> warnings;
    // libjpeg's formatted text for the fatal error; empty when the decode ran to
    // jpeg_finish_decompress.
    std::string error;
};

// pub must stay the first member: libjpeg hands the callbacks c->err, a pointer to pub, and they
// cast it back to the whole ErrorTrap to reach jump and warnings.
struct ErrorTrap {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    // Points into the LibjpegDecode being filled; it is set before any libjpeg call that could
    // warn.
    std::vector<int>* warnings;
};

// Decodes into tightly packed rows of output_components bytes per pixel. Any fatal error jumps
// back to the setjmp branch, which records the text and frees the decompressor.
LibjpegDecode libjpegDecode(const Bytes& bytes) {
    LibjpegDecode out;
    jpeg_decompress_struct cinfo{};
    ErrorTrap trap{};
    cinfo.err = jpeg_std_error(&trap.pub);
    trap.warnings = &out.warnings;
    // Replaces the standard handler, which ends the process, with a jump back to the setjmp below,
    // so a damaged file yields its error text instead.
    trap.pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorTrap*>(c->err)->jump, 1); };
    // Negative levels are warnings and higher levels are trace output. Only warnings are kept, and
    // nothing is printed.
    trap.pub.emit_message = [](j_common_ptr c, int level) {
        if (level < 0) reinterpret_cast<ErrorTrap*>(c->err)->warnings->push_back(c->err->msg_code);
    };
    jpeg_create_decompress(&cinfo);
    // Armed before the first call that can fail. On the jump, msg_code still holds the fatal
    // error, which format_message turns into text.
    if (setjmp(trap.jump)) {
        char text[JMSG_LENGTH_MAX];
        trap.pub.format_message(reinterpret_cast<j_common_ptr>(&cinfo), text);
        out.error = text;
        jpeg_destroy_decompress(&cinfo);
        return out;
    }
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    out.w = static_cast<int>(cinfo.output_width);
    out.h = static_cast<int>(cinfo.output_height);
    // Bytes per output row: for example, a 61-pixel-wide picture with three components gives 183.
    const std::size_t stride = static_cast<std::size_t>(out.w) * static_cast<std::size_t>(cinfo.output_components);
    out.pixels.resize(stride * static_cast<std::size_t>(out.h));
    // One scanline per call, each written at its own offset in pixels.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.pixels.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    // Reads on to the end-of-image marker, so bytes after the last scan are still seen and can add
    // warnings.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// Where the first scan's entropy-coded data ends: the first marker after its header that is not
// a restart marker.
std::size_t firstScanEnd(const Bytes& b) {
    // Walks marker segments from just after the start-of-image marker, skipping each by its
    // big-endian two-byte length until the start-of-scan marker FF DA.
    std::size_t i = 2;
    while (!(b[i] == 0xFF && b[i + 1] == 0xDA)) i += 2 + (static_cast<std::size_t>(b[i + 2]) << 8 | b[i + 3]);
    // Skips the scan header, then goes byte by byte. FF 00 is a stuffed byte and FF D0 to FF D7
    // are restart markers, both inside the entropy data; any other FF pair ends it, being the next
    // scan's tables or marker in a progressive file and the end marker in a baseline one.
    for (i += 2 + (static_cast<std::size_t>(b[i + 2]) << 8 | b[i + 3]);; ++i)
        if (b[i] == 0xFF && b[i + 1] != 0x00 && (b[i + 1] < 0xD0 || b[i + 1] > 0xD7)) return i;
}

// Scans backward from the end of the first scan, so it returns the last FF D0 in that scan; the
// search stops above offset 2.
std::size_t firstRestart(const Bytes& b) {
    for (std::size_t i = firstScanEnd(b) - 1; i > 2; --i)
        if (b[i] == 0xFF && b[i + 1] == 0xD0) return i;
    // Reached for fixtures made with restartRows 0.
    throw std::runtime_error("fixture without restart markers");
}

// Takes the bytes by value, so the caller's copy is untouched; at may equal the size to append.
Bytes insertedAt(Bytes b, std::size_t at, const Bytes& what) {
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), what.begin(), what.end());
    return b;
}

// libjpeg's files end in their end-of-image marker.
std::size_t endMarker(const Bytes& b) { return b.size() - 2; }

// Only ever used here to shorten.
Bytes cutTo(Bytes b, std::size_t size) {
    b.resize(size);
    return b;
}

// No byte here is FF, so libjpeg sees these as extraneous data rather than as markers or fill.
const Bytes kZeros(16, 0x00);

// The edit maps a fresh fixture to its variant. libjpegWarns lists the warning codes libjpeg must
// give, in order. keptAsIs means the import stores the variant's bytes unchanged and the worker
// check returns nothing.
struct Variant {
    const char* name;
    testing::JpegKind kind;
    std::function<Bytes(const Bytes&)> edit;
    std::vector<int> libjpegWarns;
    bool keptAsIs;
};

// Every fixture is 61 by 45, so neither side is a multiple of 8; restartRows 0 writes no restart
// markers.
testing::JpegKind kindOf(bool progressive, int restartRows = 0) {
    testing::JpegKind k;
    k.w = 61;
    k.h = 45;
    k.progressive = progressive;
    k.restartRows = restartRows;
    return k;
}

std::vector<Variant> acceptedVariants() {
    const testing::JpegKind baseline = kindOf(false), progressive = kindOf(true), restarts = kindOf(false, 1);
    const std::vector<int> extraneous{JWRN_EXTRANEOUS_DATA}, noEnd{JWRN_JPEG_EOF};
    // The zero-padding case inserts 16 zeros before the end marker and then cuts to the original
    // size plus 14. That removes just the two end-marker bytes and leaves all 16 zeros as the
    // file's last bytes, hence both warnings. The appended JPEG starts after the first end marker,
    // which libjpeg stops at.
    return {
        {"a stuffed FF 00 before the end marker", baseline,
         [](const Bytes& b) {
             // Outside the entropy data, so the stuffed pair is plain extraneous data.
             return insertedAt(b, endMarker(b), {0xFF, 0x00});
         },
         extraneous, false},
        // libjpeg's bit reader has read the stuffed byte ahead by the end of the last scan here.
        {"a stuffed FF 00 after a progressive file's last scan",
         progressive,
         [](const Bytes& b) {
             return insertedAt(b, endMarker(b), {0xFF, 0x00});
         },
         {},
         false},
        {"16 zero bytes before the end marker", baseline,
         [](const Bytes& b) { return insertedAt(b, endMarker(b), kZeros); }, extraneous, false},
        {"zero bytes between two progressive scans", progressive,
         [](const Bytes& b) { return insertedAt(b, firstScanEnd(b), kZeros); }, extraneous, false},
        {"zero bytes before a restart marker", restarts,
         [](const Bytes& b) {
             // A zero, a stuffed FF 00 and another zero placed inside the entropy data, just
             // before the restart marker.
             return insertedAt(b, firstRestart(b), {0x00, 0xFF, 0x00, 0x00});
         },
         extraneous, false},
        {"the end marker cut off", baseline, [](const Bytes& b) { return cutTo(b, endMarker(b)); }, noEnd, false},
        {"the end marker cut off a progressive file", progressive,
         [](const Bytes& b) { return cutTo(b, endMarker(b)); }, noEnd, false},
        {"the end marker's second byte cut off", baseline, [](const Bytes& b) { return cutTo(b, b.size() - 1); }, noEnd,
         false},
        {"zero padding, then the file ends",
         baseline,
         [](const Bytes& b) { return cutTo(insertedAt(b, endMarker(b), kZeros), b.size() + 14); },
         {JWRN_JPEG_EOF, JWRN_EXTRANEOUS_DATA},
         false},
        {"a second JPEG appended", baseline, [](const Bytes& b) { return insertedAt(b, b.size(), b); }, {}, true},
        {"0xFF fill before the end marker and between scans",
         progressive,
         [](const Bytes& b) {
             // The outer insertion at the end leaves earlier offsets where they were, so
             // firstScanEnd of the unedited bytes still points between the first two scans. Runs
             // of FF are fill before a marker, and libjpeg reads them without a warning.
             return insertedAt(insertedAt(b, endMarker(b), {0xFF, 0xFF, 0xFF}), firstScanEnd(b), {0xFF, 0xFF});
         },
         {},
         true},
    };
}

// Builds a one-page book holding the asset, writes its interior PDF, rasterises it with pdftoppm
// at 30 dpi, and returns the PPM bytes. A nonzero exit or any text on stderr fails the test. The
// temporary files are named by asset id so the two renders being compared do not overwrite each
// other.
Bytes renderedPdf(const ImageRef& asset) {
    Book book = newBook();
    Page page;
    page.id = "p";
    page.kind = "image";
    page.image = asset;
    book.pages.push_back(page);
    const std::string base = ::testing::TempDir() + "slack-" + asset->id;
    {
        std::ofstream file(base + ".pdf", std::ios::binary);
        buildInteriorPdf(book, {}).writeTo([&](const std::uint8_t* data, std::size_t size) {
            file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        });
    }
    // With -singlefile, pdftoppm writes base.ppm with no page-number suffix, which is the name
    // read below.
    const std::string command = "pdftoppm -r 30 -singlefile '" + base + ".pdf' '" + base + "' 2>'" + base + ".err'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream err(base + ".err");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(err), {}), "") << "pdftoppm's complaints";
    std::ifstream ppm(base + ".ppm", std::ios::binary);
    const Bytes rendering{std::istreambuf_iterator<char>(ppm), {}};
    // All three temporary files are removed before the bytes are returned.
    for (const char* ext : {".pdf", ".ppm", ".err"}) std::remove((base + ext).c_str());
    return rendering;
}

TEST(JpegSlack, WhatLibjpegDecodesWholeImportsAtItsSizeAndPrintsAsTheOriginal) {
    for (const Variant& v : acceptedVariants()) {
        SCOPED_TRACE(v.name);
        const Bytes original = testing::makeJpegKind(v.kind);
        const Bytes bytes = v.edit(original);
        // An edit that changed nothing would prove nothing about slack.
        ASSERT_NE(bytes, original);
        // No picture data lost: libjpeg's pixels are the original's, its warnings as listed.
        const LibjpegDecode reference = libjpegDecode(original), decoded = libjpegDecode(bytes);
        EXPECT_EQ(decoded.error, "");
        EXPECT_EQ(decoded.warnings, v.libjpegWarns);
        EXPECT_EQ(decoded.pixels, reference.pixels);

        const ImageRef asset = importImageBytes("/art/variant.jpg", bytes);
        // The imported size must be what libjpeg's full decode reports, not a size taken from
        // headers alone.
        EXPECT_EQ(asset->pxW, decoded.w);
        EXPECT_EQ(asset->pxH, decoded.h);
        // Kept as read where nothing needs leaving out; otherwise a copy libjpeg reads without a
        // warning, to the same pixels.
        if (v.keptAsIs) {
            EXPECT_EQ(asset->bytes, bytes);
        } else {
            // Where slack was left out, readJpeg must find none left, and libjpeg must read the
            // stored copy silently to the reference pixels.
            EXPECT_FALSE(readJpeg(asset->bytes).slack.any());
            const LibjpegDecode kept = libjpegDecode(asset->bytes);
            EXPECT_EQ(kept.warnings, std::vector<int>{});
            EXPECT_EQ(kept.pixels, reference.pixels);
        }
        // A worker's check answers the bytes the import keeps.
        const auto answered = checkImageBytes("/art/variant.jpg", bytes);
        // The check returns replacement bytes exactly when the import would not keep the variant
        // as read. Feeding them back with checkedBefore must store the same bytes as the direct
        // import.
        EXPECT_EQ(answered.has_value(), !v.keptAsIs);
        const ImageRef checked =
            importImageBytes("/art/variant.jpg", answered ? *answered : bytes, ImportCheck::checkedBefore);
        EXPECT_EQ(checked->bytes, asset->bytes);
        // Decoded by stb under any name, the variant is the original picture.
        const Raster ours = decodeOnWhite(bytes, "image/png"), theirs = decodeOnWhite(original, "image/png");
        ASSERT_EQ(ours.width(), theirs.width());
        EXPECT_TRUE(std::equal(ours.data(), ours.data() + pixelBytes(ours.width(), ours.height(), 3), theirs.data()));
        // Printed, it looks as the original does.
        EXPECT_EQ(renderedPdf(asset), renderedPdf(importImageBytes("/art/original.jpg", original)));
    }
}

TEST(JpegSlack, WhatLosesPictureDataStaysRefused) {
    // Each case has an edit that loses picture data and the exact DecodeError text the import must
    // give.
    const struct {
        const char* name;
        testing::JpegKind kind;
        std::function<Bytes(const Bytes&)> edit;
        const char* message;
    } cases[] = {
        // libjpeg fills the missing blocks grey and warns of a premature end.
        {"scan data cut short", kindOf(false), [](const Bytes& b) { return cutTo(b, b.size() - 40); },
         "JPEG image damaged: scan data ends early"},
        {"a progressive file cut between two scans", kindOf(true),
         [](const Bytes& b) { return cutTo(b, firstScanEnd(b)); }, "not a JPEG image: truncated"},
        {"zero bytes where a restart marker should be", kindOf(false, 1),
         [](const Bytes& b) {
             Bytes edited = b;
             // Zeroes the D0 of that restart marker, so FF D0 becomes a stuffed FF 00 and the
             // marker vanishes into the entropy data.
             edited[firstRestart(b) + 1] = 0x00;
             return edited;
         },
         "JPEG image damaged: restart marker missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.edit(testing::makeJpegKind(c.kind));
        // libjpeg warns on each of these too, so warnings alone do not separate them from the
        // accepted variants; the lost data does.
        EXPECT_FALSE(libjpegDecode(bytes).warnings.empty());
        // The refusal and its text must not depend on the file's extension.
        for (const char* path : {"/art/damaged.jpg", "/art/damaged.png"}) {
            try {
                importImageBytes(path, bytes);
                ADD_FAILURE() << "imported " << path;
            } catch (const DecodeError& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
}

}  // namespace
}  // namespace pelmora
