// A validating reader of JPEG files: the marker structure, the tables, the frame and the
// entropy-coded data of every scan, Huffman-decoded to its last block but never transformed.
//
// It stands in front of the decoder (stb), which trusts what it reads. A file passes only when:
//   - segments follow one another with nothing but fill bytes (0xFF) between them, each within
//     the bytes, so that the PDF writer, which walks the same structure, embeds what passes here;
//     they are of the kinds the decoder knows (tables, frame, scans, application data, comments),
//     and the end-of-image marker closes them, or the end of the file once the last scan holds
//     every coefficient of every component in full (the slack below);
//   - the frame is 8-bit baseline, extended or progressive Huffman coding with 1, 3 or 4
//     components, whole-number sampling ratios and at most maxImagePixels;
//   - every table a scan uses was defined before it, Huffman code counts make a code (at most
//     256 of them), quantisation tables are complete;
//   - every block of every scan is present, restart markers come in their order, and no value
//     leaves the range the decoder computes in; every component is coded by some scan.
//
// What libjpeg passes over with a warning and no picture data lost passes here too, as slack: bytes
// between a scan's last block and the marker after it (a stuffed FF 00, zero padding), and a
// missing end-of-image marker after complete scan data. stb and other decoders do not all pass
// over them alike, so they are taken out (withoutSlack) before a file is decoded or kept.
//
// Glossary:
//   block        8 × 8 coefficients of one component; the reader hands them on dequantised, in
//                natural (row-major) order, to an optional sink.
//   MCU          the blocks coded together: one block in a scan of one component, h × v blocks
//                of each component in an interleaved scan.
//   coefficient  a progressive file's blocks are complete only after its last scan, so they are
//                kept (16 bits each) when a sink wants them, or as one bit each (zero or not)
//                when only the data is checked.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace pelmora {

struct JpegComponent {
    int id = 0;
    int h = 1, v = 1;  // sampling factors, 1 to 4
    int tq = 0;        // quantisation table
    int blocksW = 0;   // blocks across and down, padded to whole MCUs
    int blocksH = 0;
};

// Bytes no block uses, each range [first, last) between the end of a scan's (or a restart
// interval's) data and the marker after it, or the end of the file; and whether the file ends
// without its end-of-image marker.
struct JpegSlack {
    std::vector<std::pair<std::size_t, std::size_t>> unused;
    bool endMarkerMissing = false;
    bool any() const { return endMarkerMissing || !unused.empty(); }
};

struct JpegLayout {
    int width = 0;
    int height = 0;
    bool progressive = false;
    int hMax = 1, vMax = 1;
    int mcusX = 0, mcusY = 0;  // MCUs of an interleaved scan
    std::vector<JpegComponent> components;
    int adobeTransform = -1;  // APP14 "Adobe" colour transform (0 none, 1 YCbCr, 2 YCCK); -1 without
    bool jfif = false;        // an APP0 "JFIF" segment
    JpegSlack slack;          // readJpeg only: the frame header comes before any of it
};

// Receives one block: the frame, component index, block column and row, 64 dequantised
// coefficients.
using JpegBlockSink =
    std::function<void(const JpegLayout& frame, int component, int bx, int by, const std::int32_t* coefficients)>;

// Reads and checks the whole file; throws DecodeError with a message saying what is wrong. With a
// sink, every block of every component reaches it once (a progressive file's after its last
// scan, a baseline file's as it is read).
JpegLayout readJpeg(std::span<const std::uint8_t> bytes, const JpegBlockSink* sink = nullptr);

// The segments up to and with the frame header only, checked as readJpeg checks them: the size,
// the components and their sampling, without the scan data.
JpegLayout readJpegFrameHeader(std::span<const std::uint8_t> bytes);

bool hasJpegSignature(std::span<const std::uint8_t> bytes);

// The file without its slack: the unused ranges left out and the end-of-image marker appended
// where it is missing. Every block's bits stay as they were, so it decodes to the same picture,
// and readJpeg finds no slack in it.
std::vector<std::uint8_t> withoutSlack(std::span<const std::uint8_t> bytes, const JpegSlack& slack);

}  // namespace pelmora
