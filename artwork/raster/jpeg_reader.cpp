// The validating JPEG reader: every marker segment checked and every scan Huffman-decoded to its
// last block, so that a damaged file is refused before anything embeds it.
#include "artwork/raster/jpeg_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "artwork/raster/codec.h"
#include "artwork/raster/raster.h"

namespace pelmora {
namespace {

// Zig-zag position → natural position.
constexpr std::array<std::uint8_t, 64> kNatural{0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                                12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                                35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                                58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

[[noreturn]] void notJpeg(const char* why) { throw DecodeError(std::string("not a JPEG image: ") + why); }
[[noreturn]] void damaged(const char* why) { throw DecodeError(std::string("JPEG image damaged: ") + why); }

int be16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }

constexpr int kFastBits = 9;

struct Huffman {
    bool defined = false;
    // Codes of each length: the first code, how many, where their symbols start.
    std::array<int, 17> firstCode{};
    std::array<int, 17> count{};
    std::array<int, 17> firstIndex{};
    std::array<std::uint8_t, 256> symbols{};
    // Codes up to kFastBits long, by their bits padded on the right: length << 8 | symbol, 0 if none.
    std::array<std::uint16_t, 1 << kFastBits> fast{};
    // AC codes whose run, size and value bits fit in kFastBits together, by those bits:
    // value << 8 | run << 4 | bits taken, 0 if none. Most coefficients of a photograph are these.
    std::array<std::int16_t, 1 << kFastBits> fastAc{};
    // For checking alone: runs of whole AC symbols, codes and value bits, by the next kChainBits
    // bits (see chainsOf); made when first needed.
    std::vector<std::uint16_t> chains;
};

constexpr int kChainBits = 12;

// Each entry: bits taken | coefficient positions advanced << 4 | end of block << 15, 0 where no
// whole symbol fits. A run stops at the end of block, before a run of sixteen zeros (ZRL) and
// before a symbol that does not fit; checking a photograph's data then takes two or three
// symbols a step.
const std::vector<std::uint16_t>& chainsOf(Huffman& t) {
    if (!t.chains.empty()) return t.chains;
    t.chains.assign(1 << kChainBits, 0);
    for (int i = 0; i < (1 << kChainBits); ++i) {
        int pos = 0, advance = 0;
        bool end = false;
        while (!end) {
            int symbol = -1, length = 0;
            for (int l = 1, code = 0; l <= kChainBits - pos && symbol < 0; ++l) {
                code = code << 1 | ((i >> (kChainBits - pos - l)) & 1);
                const int offset = code - t.firstCode[static_cast<std::size_t>(l)];
                if (offset >= 0 && offset < t.count[static_cast<std::size_t>(l)]) {
                    symbol = t.symbols[static_cast<std::size_t>(t.firstIndex[static_cast<std::size_t>(l)] + offset)];
                    length = l;
                }
            }
            if (symbol < 0 || symbol == 0xF0) break;
            const int size = symbol & 15;
            if (pos + length + size > kChainBits) break;
            pos += length + size;
            if (size == 0)
                end = true;
            else
                advance += (symbol >> 4) + 1;
        }
        if (pos)
            t.chains[static_cast<std::size_t>(i)] =
                static_cast<std::uint16_t>(pos | advance << 4 | (end ? 1 << 15 : 0));
    }
    return t.chains;
}

// Reads a DHT table body at p (16 counts, then the symbols); returns the bytes it took.
std::size_t defineHuffman(Huffman& t, const std::uint8_t* p, std::size_t available) {
    if (available < 16) damaged("Huffman table cut short");
    int total = 0;
    for (int l = 1; l <= 16; ++l) total += p[l - 1];
    if (total > 256) damaged("Huffman table with more than 256 codes");
    if (available < 16 + static_cast<std::size_t>(total)) damaged("Huffman table cut short");
    t = Huffman{};  // chains too: they belong to the table they were made from
    int code = 0, index = 0;
    for (int l = 1; l <= 16; ++l) {
        const int n = p[l - 1];
        if (code + n > (1 << l)) damaged("Huffman code lengths that make no code");
        t.firstCode[static_cast<std::size_t>(l)] = code;
        t.count[static_cast<std::size_t>(l)] = n;
        t.firstIndex[static_cast<std::size_t>(l)] = index;
        for (int i = 0; i < n; ++i, ++index) {
            t.symbols[static_cast<std::size_t>(index)] = p[16 + index];
            if (l <= kFastBits) {
                const int shift = kFastBits - l;
                const int first = (code + i) << shift;
                for (int j = 0; j < (1 << shift); ++j)
                    t.fast[static_cast<std::size_t>(first + j)] = static_cast<std::uint16_t>(l << 8 | p[16 + index]);
            }
        }
        code = (code + n) << 1;
    }
    for (int i = 0; i < (1 << kFastBits); ++i) {
        const int entry = t.fast[static_cast<std::size_t>(i)];
        const int length = entry >> 8, rs = entry & 0xFF, run = rs >> 4, size = rs & 15;
        if (!entry || !size || length + size > kFastBits) continue;
        const int bits = (i >> (kFastBits - length - size)) & ((1 << size) - 1);
        const int value = bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
        if (value >= -128 && value <= 127)
            t.fastAc[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(value * 256 + run * 16 + length + size);
    }
    t.defined = true;
    return 16 + static_cast<std::size_t>(total);
}

// WebAssembly engines compile the scan loops better with the refill kept out of them (an eighth
// faster in V8: the loops stay small enough for their registers); native compilers do better with
// it inlined.
#if defined(__wasm__)
#define PELMORA_OUT_OF_LOOP [[gnu::noinline]]
#else
#define PELMORA_OUT_OF_LOOP
#endif

// The entropy-coded bits of one scan. Bytes are taken as needed; at a marker (or the end of the
// data) zero bits are supplied instead and counted, so that a scan which needs them is refused as
// cut short rather than filled.
class Bits {
public:
    Bits(const std::uint8_t* data, std::size_t size, std::size_t pos) : d_(data), n_(size), start_(pos), pos_(pos) {}

    PELMORA_OUT_OF_LOOP void fill() {
        // Whole bytes that hold no 0xFF (neither a stuffed byte nor a marker) go in at once.
        if (!atMarker_ && n_ - pos_ >= 8 && count_ <= 56) {
            const int take = (64 - count_) >> 3;
            std::uint64_t word;
            std::memcpy(&word, d_ + pos_, 8);
            if constexpr (std::endian::native == std::endian::little)
                word = __builtin_bswap64(word);  // first byte on top
            const std::uint64_t inverted = ~word;
            const bool hasFF = ((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) != 0;
            if (!hasFF) {
                buffer_ |= (word >> (64 - 8 * take)) << (64 - 8 * take - count_);
                count_ += 8 * take;
                pos_ += static_cast<std::size_t>(take);
                return;
            }
        }
        while (count_ <= 56) {
            std::uint64_t byte = 0;
            if (!atMarker_ && pos_ < n_) {
                byte = d_[pos_];
                if (byte == 0xFF) {
                    if (pos_ + 1 < n_ && d_[pos_ + 1] == 0x00) {
                        pos_ += 2;
                    } else {
                        atMarker_ = true;
                        byte = 0;
                    }
                } else {
                    ++pos_;
                }
            } else {
                atMarker_ = true;
            }
            if (atMarker_) padding_ += 8;
            buffer_ |= byte << (56 - count_);
            count_ += 8;
        }
    }

    // The chain entry for the next bits (chainsOf), taken when it stays short of position 64 from
    // k; else 0 and nothing is taken.
    int chain(const std::vector<std::uint16_t>& chains, int k) {
        if (count_ < 16) fill();
        const int c = chains[static_cast<std::size_t>(buffer_ >> (64 - kChainBits))];
        if (!c || k + ((c >> 4) & 0x7FF) >= 64) return 0;
        skip(c & 15);
        return c;
    }

    // The next AC coefficient when its code, run and value fit the fast table, else 0.
    int fastAc(const Huffman& t) {
        if (count_ < 16) fill();
        const int f = t.fastAc[static_cast<std::size_t>(buffer_ >> (64 - kFastBits))];
        if (f) skip(f & 15);
        return f;
    }

    int symbol(const Huffman& t) {
        if (count_ < 16) fill();
        const std::uint16_t fast = t.fast[static_cast<std::size_t>(buffer_ >> (64 - kFastBits))];
        if (fast) {
            skip(fast >> 8);
            return fast & 0xFF;
        }
        const int top = static_cast<int>(buffer_ >> 48);
        for (int l = kFastBits + 1; l <= 16; ++l) {
            const int offset = (top >> (16 - l)) - t.firstCode[static_cast<std::size_t>(l)];
            if (offset >= 0 && offset < t.count[static_cast<std::size_t>(l)]) {
                skip(l);
                return t.symbols[static_cast<std::size_t>(t.firstIndex[static_cast<std::size_t>(l)] + offset)];
            }
        }
        damaged("a code its Huffman table does not have");
    }

    unsigned bits(int n) {
        if (n == 0) return 0;
        if (count_ < n) fill();
        const auto v = static_cast<unsigned>(buffer_ >> (64 - n));
        skip(n);
        return v;
    }

    // n bits read as a signed magnitude of category n.
    int value(int n) {
        if (n == 0) return 0;
        const int v = static_cast<int>(bits(n));
        return v < (1 << (n - 1)) ? v - (1 << n) + 1 : v;
    }

    bool cutShort() const { return count_ < padding_; }

    // Where the data the blocks used ends: after the byte that holds their last bit, the whole
    // bytes read ahead given back (a stuffed FF 00 is one of them; an FF in the data is always
    // stuffed, so walking back meets no other FF 00).
    std::size_t dataEnd() const {
        std::size_t at = pos_;
        for (int unread = (count_ - padding_) / 8; unread > 0 && at > start_; --unread)
            at -= at - start_ >= 2 && d_[at - 2] == 0xFF && d_[at - 1] == 0x00 ? 2 : 1;
        return at;
    }

    void restartAt(std::size_t pos) {
        start_ = pos;
        pos_ = pos;
        buffer_ = 0;
        count_ = 0;
        padding_ = 0;
        atMarker_ = false;
    }

private:
    void skip(int n) {
        buffer_ <<= n;
        count_ -= n;
    }

    const std::uint8_t* d_;
    std::size_t n_;
    std::size_t start_;  // where the data since the last restart begins
    std::size_t pos_;
    std::uint64_t buffer_ = 0;
    int count_ = 0;
    int padding_ = 0;
    bool atMarker_ = false;
};

// A progressive block's coefficients: full values when a sink wants them, else one bit each.
struct ValueBlock {
    std::int16_t* c;
    bool nonzero(int k) const { return c[k] != 0; }
    std::int16_t get(int k) const { return c[k]; }
    void set(int k, int v) { c[k] = static_cast<std::int16_t>(v); }
    void clearAc() { std::memset(c + 1, 0, 63 * sizeof(std::int16_t)); }
    void refine(int k, int bit) {
        if ((c[k] & bit) == 0) c[k] = static_cast<std::int16_t>(c[k] > 0 ? c[k] + bit : c[k] - bit);
    }
};
struct FlagBlock {
    std::uint64_t* f;
    bool nonzero(int k) const { return (*f >> k) & 1; }
    std::int16_t get(int) const { return 0; }
    void set(int k, int v) {
        if (v)
            *f |= std::uint64_t{1} << k;
        else
            *f &= ~(std::uint64_t{1} << k);
    }
    void clearAc() { *f &= 1; }
    void refine(int, int) {}
};

struct Scan {
    int count = 0;
    std::array<int, 4> comp{};
    std::array<int, 4> dc{};
    std::array<int, 4> ac{};
    int ss = 0, se = 63, ah = 0, al = 0;
};

class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, const JpegBlockSink* sink, bool frameOnly = false)
        : b_(bytes), sink_(sink), frameOnly_(frameOnly) {}

    JpegLayout read() {
        if (!hasJpegSignature(b_)) notJpeg("no start-of-image marker");
        std::size_t pos = 2;
        for (;;) {
            const std::size_t at = pos;
            if (pos < b_.size() && b_[pos] != 0xFF) notJpeg("broken marker structure");
            while (pos < b_.size() && b_[pos] == 0xFF) ++pos;  // fill bytes
            if (pos >= b_.size()) {
                if (!endsWithWholeScans(at)) notJpeg("truncated");
                break;
            }
            const std::uint8_t marker = b_[pos++];
            // Restart markers belong inside scan data, and the decoder takes them nowhere else.
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) damaged("a marker out of place");
            if (marker == 0xD9) {
                if (scans_ == 0) notJpeg("no image data");
                break;
            }
            if (pos + 2 > b_.size()) notJpeg("truncated");
            const std::size_t length = static_cast<std::size_t>(be16(&b_[pos]));
            if (length < 2 || pos + length > b_.size()) notJpeg("truncated");
            const std::uint8_t* body = &b_[pos + 2];
            const std::size_t size = length - 2;
            pos += length;
            switch (marker) {
                case 0xDB: quantisation(body, size); break;
                case 0xC4: huffman(body, size); break;
                case 0xDD:
                    if (size != 2) damaged("restart interval segment of the wrong length");
                    restartInterval_ = be16(body);
                    break;
                case 0xDA: pos = scan(body, size, pos); break;
                case 0xDC: damaged("a height given after the first scan (DNL) is not supported");
                case 0xE0:
                    if (size >= 5 && std::memcmp(body, "JFIF", 5) == 0) layout_.jfif = true;
                    break;
                case 0xEE:
                    if (size >= 12 && std::memcmp(body, "Adobe", 5) == 0) layout_.adobeTransform = body[11];
                    break;
                default:
                    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                        frame(marker, body, size);
                        if (frameOnly_) return layout_;
                    } else if (!(marker >= 0xE0 && marker <= 0xEF) && marker != 0xFE) {
                        // Beyond the tables, the frame, the scans, application data and comments,
                        // the decoder refuses every kind of segment.
                        damaged("a segment of an unknown kind");
                    }
                    break;
            }
        }
        for (std::size_t c = 0; c < layout_.components.size(); ++c)
            if (!coded_[c]) damaged("a colour component that no scan codes");
        if (sink_ && layout_.progressive) handProgressiveBlocks();
        return layout_;
    }

private:
    // A file that ends where its last scan's data does (fill bytes or slack aside) lacks only the
    // end-of-image marker, as long as every coefficient it could code is there in full: a
    // progressive file cut between two scans loses picture data.
    bool endsWithWholeScans(std::size_t at) {
        if (at != scanEnd_) return false;
        for (const auto& component : bitsLeft_)
            for (const std::uint8_t left : component)
                if (left != 0) return false;
        layout_.slack.endMarkerMissing = true;
        addSlack(at, b_.size());
        return true;
    }

    void addSlack(std::size_t first, std::size_t last) {
        if (first >= last) return;
        auto& unused = layout_.slack.unused;
        if (!unused.empty() && unused.back().second == first)
            unused.back().second = last;
        else
            unused.emplace_back(first, last);
    }

    // From the end of the data the blocks used to the next marker: bytes that no block uses are
    // slack (libjpeg warns of extraneous data and passes over them, a stuffed FF 00 among them).
    // Returns the position of the marker's first 0xFF, or the end of the file.
    std::size_t slackUntilMarker(const Bits& bits) {
        const std::size_t from = bits.dataEnd();
        std::size_t at = from;
        while (at < b_.size()) {
            if (b_[at] != 0xFF) {
                ++at;
                continue;
            }
            std::size_t next = at + 1;
            while (next < b_.size() && b_[next] == 0xFF) ++next;
            if (next >= b_.size() || b_[next] != 0x00) break;
            at = next + 1;
        }
        addSlack(from, at);
        return at;
    }

    void quantisation(const std::uint8_t* p, std::size_t size) {
        while (size > 0) {
            const int precision = p[0] >> 4, id = p[0] & 15;
            if (precision > 1 || id > 3) damaged("quantisation table of an unknown kind");
            const std::size_t bytes = precision ? 128 : 64;
            if (size < 1 + bytes) damaged("quantisation table cut short");
            auto& q = quant_[static_cast<std::size_t>(id)];
            for (std::size_t k = 0; k < 64; ++k)
                q[kNatural[k]] = static_cast<std::uint16_t>(precision ? be16(p + 1 + 2 * k) : p[1 + k]);
            quantDefined_[static_cast<std::size_t>(id)] = true;
            p += 1 + bytes;
            size -= 1 + bytes;
        }
    }

    void huffman(const std::uint8_t* p, std::size_t size) {
        while (size > 0) {
            const int tc = p[0] >> 4, th = p[0] & 15;
            if (tc > 1 || th > 3) damaged("Huffman table of an unknown kind");
            const std::size_t used = 1 + defineHuffman((tc ? ac_ : dc_)[static_cast<std::size_t>(th)], p + 1, size - 1);
            p += used;
            size -= used;
        }
    }

    void frame(std::uint8_t marker, const std::uint8_t* p, std::size_t size) {
        if (haveFrame_) damaged("more than one frame");
        if (marker != 0xC0 && marker != 0xC1 && marker != 0xC2)
            throw DecodeError("JPEG images coded losslessly, arithmetically or hierarchically are not supported");
        if (size < 6) damaged("frame header cut short");
        if (p[0] != 8)
            throw DecodeError("JPEG images of " + std::to_string(p[0]) + " bits per sample are not supported");
        layout_.height = be16(p + 1);
        layout_.width = be16(p + 3);
        const int n = p[5];
        if (layout_.height == 0 || layout_.width == 0) notJpeg("no pixel size in the frame header");
        if (n != 1 && n != 3 && n != 4)
            throw DecodeError("JPEG images with " + std::to_string(n) + " colour components are not supported");
        if (size != 6 + 3 * static_cast<std::size_t>(n)) damaged("frame header of the wrong length");
        if (static_cast<std::int64_t>(layout_.width) * layout_.height > maxImagePixels)
            throw DecodeError(imageTooLargeText(layout_.width, layout_.height));
        layout_.progressive = marker == 0xC2;
        for (int i = 0; i < n; ++i) {
            const std::uint8_t* c = p + 6 + 3 * i;
            JpegComponent comp;
            comp.id = c[0];
            comp.h = c[1] >> 4;
            comp.v = c[1] & 15;
            comp.tq = c[2];
            if (comp.h < 1 || comp.h > 4 || comp.v < 1 || comp.v > 4) damaged("sampling factors outside 1 to 4");
            if (comp.tq > 3) damaged("a quantisation table number above 3");
            for (const JpegComponent& other : layout_.components)
                if (other.id == comp.id) damaged("two colour components with one id");
            layout_.hMax = std::max(layout_.hMax, comp.h);
            layout_.vMax = std::max(layout_.vMax, comp.v);
            layout_.components.push_back(comp);
        }
        layout_.mcusX = (layout_.width + 8 * layout_.hMax - 1) / (8 * layout_.hMax);
        layout_.mcusY = (layout_.height + 8 * layout_.vMax - 1) / (8 * layout_.vMax);
        for (JpegComponent& c : layout_.components) {
            if (layout_.hMax % c.h || layout_.vMax % c.v) damaged("sampling factors that do not divide the largest");
            c.blocksW = layout_.mcusX * c.h;
            c.blocksH = layout_.mcusY * c.v;
            const std::size_t blocks = static_cast<std::size_t>(c.blocksW) * static_cast<std::size_t>(c.blocksH);
            if (layout_.progressive) {
                if (sink_)
                    values_.emplace_back(blocks * 64, std::int16_t{0});
                else
                    flags_.emplace_back(blocks, std::uint64_t{0});
            }
        }
        coded_.assign(layout_.components.size(), false);
        latched_.assign(layout_.components.size(), {});
        std::array<std::uint8_t, 64> none{};
        none.fill(0xFF);
        bitsLeft_.assign(layout_.components.size(), none);
        haveFrame_ = true;
    }

    // A scan's header, then its entropy-coded data; returns the position of the marker after it.
    std::size_t scan(const std::uint8_t* p, std::size_t size, std::size_t dataStart) {
        if (!haveFrame_) notJpeg("no frame header");
        if (size < 1) damaged("scan header cut short");
        Scan s;
        s.count = p[0];
        if (s.count < 1 || s.count > 4 || size != 4 + 2 * static_cast<std::size_t>(s.count))
            damaged("scan header of the wrong length");
        for (int i = 0; i < s.count; ++i) {
            const int id = p[1 + 2 * i];
            int index = -1;
            for (std::size_t c = 0; c < layout_.components.size(); ++c)
                if (layout_.components[c].id == id) index = static_cast<int>(c);
            if (index < 0) damaged("a scan of a colour component the frame does not have");
            for (int j = 0; j < i; ++j)
                if (s.comp[static_cast<std::size_t>(j)] == index) damaged("a colour component twice in one scan");
            s.comp[static_cast<std::size_t>(i)] = index;
            s.dc[static_cast<std::size_t>(i)] = p[2 + 2 * i] >> 4;
            s.ac[static_cast<std::size_t>(i)] = p[2 + 2 * i] & 15;
            if (s.dc[static_cast<std::size_t>(i)] > 3 || s.ac[static_cast<std::size_t>(i)] > 3)
                damaged("a Huffman table number above 3");
        }
        const std::uint8_t* tail = p + 1 + 2 * s.count;
        if (layout_.progressive) {
            s.ss = tail[0];
            s.se = tail[1];
            s.ah = tail[2] >> 4;
            s.al = tail[2] & 15;
            if (s.ss > s.se || s.se > 63 || s.ah > 13 || s.al > 13) damaged("scan of an impossible spectral band");
            if (s.ss == 0 && s.se != 0) damaged("a scan that mixes DC and AC coefficients");
            if (s.ss > 0 && s.count != 1) damaged("an AC scan of several colour components");
        } else if (tail[0] != 0 || tail[2] != 0) {
            // A sequential scan codes the whole block at once, whatever its header claims of the end.
            damaged("a sequential scan of a spectral band");
        }
        const bool dcTable = !layout_.progressive || (s.ss == 0 && s.ah == 0);
        const bool acTable = !layout_.progressive || s.ss > 0;
        for (int i = 0; i < s.count; ++i) {
            const auto c = static_cast<std::size_t>(s.comp[static_cast<std::size_t>(i)]);
            if (dcTable && !dc_[static_cast<std::size_t>(s.dc[static_cast<std::size_t>(i)])].defined)
                damaged("a scan uses a Huffman table the file does not define");
            if (acTable && !ac_[static_cast<std::size_t>(s.ac[static_cast<std::size_t>(i)])].defined)
                damaged("a scan uses a Huffman table the file does not define");
            if (!coded_[c]) {
                const int tq = layout_.components[c].tq;
                if (!quantDefined_[static_cast<std::size_t>(tq)])
                    damaged("a quantisation table the file does not define");
                latched_[c] = quant_[static_cast<std::size_t>(tq)];
            }
            if (!layout_.progressive || s.ss == 0) coded_[c] = true;
            for (int k = s.ss; k <= s.se; ++k)
                bitsLeft_[c][static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(s.al);
        }
        ++scans_;
        return entropyData(s, dataStart);
    }

    std::size_t entropyData(const Scan& s, std::size_t start) {
        Bits bits(b_.data(), b_.size(), start);
        std::array<int, 4> pred{};
        int eobrun = 0;
        const bool single = s.count == 1;
        const JpegComponent& first = layout_.components[static_cast<std::size_t>(s.comp[0])];
        // A scan of one component covers just the blocks that hold its samples.
        const int unitsX =
            single ? (((layout_.width * first.h + layout_.hMax - 1) / layout_.hMax) + 7) / 8 : layout_.mcusX;
        const int unitsY =
            single ? (((layout_.height * first.v + layout_.vMax - 1) / layout_.vMax) + 7) / 8 : layout_.mcusY;
        const long long units = static_cast<long long>(unitsX) * unitsY;
        const bool checkOnly = !sink_ && !layout_.progressive;
        std::array<const Huffman*, 4> dcs{}, acs{};
        std::array<const std::vector<std::uint16_t>*, 4> chains{};
        std::array<int, 4> blocks{};
        for (std::size_t i = 0; i < static_cast<std::size_t>(s.count); ++i) {
            dcs[i] = &dc_[static_cast<std::size_t>(s.dc[i])];
            acs[i] = &ac_[static_cast<std::size_t>(s.ac[i])];
            if (checkOnly) chains[i] = &chainsOf(ac_[static_cast<std::size_t>(s.ac[i])]);
            const JpegComponent& c = layout_.components[static_cast<std::size_t>(s.comp[i])];
            blocks[i] = single ? 1 : c.h * c.v;
        }
        int restart = 0;
        for (long long u = 0; u < units; ++u) {
            if (restartInterval_ && u > 0 && u % restartInterval_ == 0) {
                if (bits.cutShort()) damaged("scan data ends early");
                std::size_t at = slackUntilMarker(bits);
                while (at < b_.size() && b_[at] == 0xFF) ++at;
                if (at >= b_.size() || b_[at] != 0xD0 + (restart & 7)) damaged("restart marker missing");
                ++restart;
                bits.restartAt(at + 1);
                pred = {};
                eobrun = 0;
            }
            if (checkOnly) {
                // Only the data is checked: no block positions, nothing kept.
                for (int i = 0; i < s.count; ++i)
                    for (int b = 0; b < blocks[static_cast<std::size_t>(i)]; ++b)
                        sequentialBlock<false>(bits, *dcs[static_cast<std::size_t>(i)],
                                               *acs[static_cast<std::size_t>(i)], pred[static_cast<std::size_t>(i)], 0,
                                               0, 0, chains[static_cast<std::size_t>(i)]);
                if (bits.cutShort()) damaged("scan data ends early");
                continue;
            }
            const int ux = static_cast<int>(u % unitsX), uy = static_cast<int>(u / unitsX);
            for (int i = 0; i < s.count; ++i) {
                const auto ci = static_cast<std::size_t>(s.comp[static_cast<std::size_t>(i)]);
                const JpegComponent& c = layout_.components[ci];
                const int bw = single ? 1 : c.h, bh = single ? 1 : c.v;
                const Huffman& dc = *dcs[static_cast<std::size_t>(i)];
                const Huffman& ac = *acs[static_cast<std::size_t>(i)];
                for (int by = 0; by < bh; ++by)
                    for (int bx = 0; bx < bw; ++bx) {
                        const int x = single ? ux : ux * c.h + bx, y = single ? uy : uy * c.v + by;
                        if (!layout_.progressive) {
                            sequentialBlock<true>(bits, dc, ac, pred[static_cast<std::size_t>(i)], ci, x, y);
                        } else if (sink_) {
                            ValueBlock block{&values_[ci][(static_cast<std::size_t>(y) * c.blocksW + x) * 64]};
                            progressiveBlock(bits, s, dc, ac, pred[static_cast<std::size_t>(i)], eobrun, block);
                        } else {
                            FlagBlock block{&flags_[ci][static_cast<std::size_t>(y) * c.blocksW + x]};
                            progressiveBlock(bits, s, dc, ac, pred[static_cast<std::size_t>(i)], eobrun, block);
                        }
                    }
            }
            if (bits.cutShort()) damaged("scan data ends early");
        }
        if (bits.cutShort()) damaged("scan data ends early");
        scanEnd_ = slackUntilMarker(bits);
        return scanEnd_;
    }

    static void checkDc(int v) {
        // The decoder multiplies the running DC value by its quantiser in an int.
        if (v < -32767 || v > 32767) damaged("a DC value out of range");
    }

    // Without a sink the coefficients are decoded and checked, not kept.
    template <bool keep>
    void sequentialBlock(Bits& bits, const Huffman& dc, const Huffman& ac, int& pred, std::size_t ci, int x, int y,
                         const std::vector<std::uint16_t>* chains = nullptr) {
        // Kept coefficients are dequantised as they are stored, in natural order, into a block
        // that is all zeros again once the sink has it: only the few written are cleared.
        std::int32_t* coef = block_.data();
        std::uint8_t written[64];
        int count = 0;
        const std::uint16_t* q = keep ? latched_[ci].data() : nullptr;
        const int t = bits.symbol(dc);
        if (t > 15) damaged("a DC difference of an impossible size");
        pred += bits.value(t);
        checkDc(pred);
        if constexpr (keep) coef[0] = pred * q[0];
        for (int k = 1; k < 64;) {
            if constexpr (!keep) {
                if (const int c = bits.chain(*chains, k)) {
                    if (c >> 15) break;  // end of block
                    k += (c >> 4) & 0x7FF;
                    continue;
                }
            }
            if (const int f = bits.fastAc(ac)) {
                k += (f >> 4) & 15;
                if (k > 63) damaged("a block of more than 64 coefficients");
                if constexpr (keep) {
                    const std::uint8_t at = kNatural[static_cast<std::size_t>(k)];
                    coef[at] = (f >> 8) * q[at];
                    written[count++] = at;
                }
                ++k;
                continue;
            }
            const int rs = bits.symbol(ac);
            const int r = rs >> 4, n = rs & 15;
            if (n == 0) {
                if (rs != 0xF0) break;  // end of block
                k += 16;
                continue;
            }
            k += r;
            if (k > 63) damaged("a block of more than 64 coefficients");
            const int v = bits.value(n);
            if constexpr (keep) {
                const std::uint8_t at = kNatural[static_cast<std::size_t>(k)];
                coef[at] = static_cast<std::int16_t>(v) * q[at];
                written[count++] = at;
            }
            ++k;
        }
        if constexpr (keep) {
            (*sink_)(layout_, static_cast<int>(ci), x, y, coef);
            coef[0] = 0;
            for (int i = 0; i < count; ++i) coef[written[i]] = 0;
        }
    }

    template <class Block>
    void progressiveBlock(Bits& bits, const Scan& s, const Huffman& dc, const Huffman& ac, int& pred, int& eobrun,
                          Block block) {
        if (s.ss == 0) {
            if (s.ah == 0) {
                // The first DC scan clears the block, as the decoder does.
                block.clearAc();
                const int t = bits.symbol(dc);
                if (t > 15) damaged("a DC difference of an impossible size");
                pred += bits.value(t);
                checkDc(pred);
                block.set(0, pred * (1 << s.al));
            } else if (bits.bits(1)) {
                block.set(0, block.get(0) + (1 << s.al));
            }
            return;
        }
        if (s.ah == 0) {
            if (eobrun > 0) {
                --eobrun;
                return;
            }
            for (int k = s.ss; k <= s.se;) {
                const int rs = bits.symbol(ac);
                const int r = rs >> 4, n = rs & 15;
                if (n == 0) {
                    if (r < 15) {
                        eobrun = (1 << r) - 1 + static_cast<int>(bits.bits(r));
                        break;
                    }
                    k += 16;
                    continue;
                }
                k += r;
                if (k > s.se) damaged("a coefficient outside its scan's band");
                block.set(kNatural[static_cast<std::size_t>(k++)], bits.value(n) * (1 << s.al));
            }
            return;
        }
        // Refinement of AC coefficients: one correction bit for each that is already non-zero,
        // new ones of magnitude 1 placed among the zeros.
        const int bit = 1 << s.al;
        int k = s.ss;
        if (eobrun > 0) {
            --eobrun;
            for (; k <= s.se; ++k) {
                const int z = kNatural[static_cast<std::size_t>(k)];
                if (block.nonzero(z) && bits.bits(1)) block.refine(z, bit);
            }
            return;
        }
        do {
            const int rs = bits.symbol(ac);
            int r = rs >> 4, n = rs & 15, value = 0;
            if (n == 0) {
                if (r < 15) {
                    eobrun = (1 << r) - 1 + static_cast<int>(bits.bits(r));
                    r = 64;  // no new coefficient: the rest of the band is refined only
                }
            } else {
                if (n != 1) damaged("a refinement of an impossible size");
                value = bits.bits(1) ? bit : -bit;
            }
            while (k <= s.se) {
                const int z = kNatural[static_cast<std::size_t>(k++)];
                if (block.nonzero(z)) {
                    if (bits.bits(1)) block.refine(z, bit);
                } else {
                    if (r == 0) {
                        block.set(z, value);
                        break;
                    }
                    --r;
                }
            }
        } while (k <= s.se);
    }

    void emit(std::size_t ci, int x, int y, const std::int16_t* coef) {
        std::int32_t out[64];
        const auto& q = latched_[ci];
        for (std::size_t k = 0; k < 64; ++k) out[k] = coef[k] * static_cast<std::int32_t>(q[k]);
        (*sink_)(layout_, static_cast<int>(ci), x, y, out);
    }

    void handProgressiveBlocks() {
        for (std::size_t ci = 0; ci < layout_.components.size(); ++ci) {
            const JpegComponent& c = layout_.components[ci];
            for (int y = 0; y < c.blocksH; ++y)
                for (int x = 0; x < c.blocksW; ++x)
                    emit(ci, x, y, &values_[ci][(static_cast<std::size_t>(y) * c.blocksW + x) * 64]);
        }
    }

    std::span<const std::uint8_t> b_;
    const JpegBlockSink* sink_;
    bool frameOnly_;
    JpegLayout layout_;
    bool haveFrame_ = false;
    int scans_ = 0;
    std::size_t scanEnd_ = 0;  // where the last scan's data and its slack end; 0 before any scan
    int restartInterval_ = 0;
    std::array<Huffman, 4> dc_{}, ac_{};
    std::array<std::array<std::uint16_t, 64>, 4> quant_{};
    std::array<bool, 4> quantDefined_{};
    std::vector<std::array<std::uint16_t, 64>> latched_;
    std::array<std::int32_t, 64> block_{};  // a sequential block on its way to the sink
    std::vector<bool> coded_;
    // Of each component's coefficients, the bits still to come (the lowest bit position coded so
    // far), 0xFF while none is coded: all 0 once the picture is complete.
    std::vector<std::array<std::uint8_t, 64>> bitsLeft_;
    std::vector<std::vector<std::int16_t>> values_;
    std::vector<std::vector<std::uint64_t>> flags_;
};

}  // namespace

bool hasJpegSignature(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}

JpegLayout readJpeg(std::span<const std::uint8_t> bytes, const JpegBlockSink* sink) {
    return Reader(bytes, sink).read();
}

std::vector<std::uint8_t> withoutSlack(std::span<const std::uint8_t> bytes, const JpegSlack& slack) {
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size() + 2);
    std::size_t from = 0;
    for (const auto& [first, last] : slack.unused) {
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from),
                   bytes.begin() + static_cast<std::ptrdiff_t>(first));
        from = last;
    }
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end());
    if (slack.endMarkerMissing) out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

JpegLayout readJpegFrameHeader(std::span<const std::uint8_t> bytes) {
    JpegLayout layout = Reader(bytes, nullptr, true).read();
    if (layout.components.empty()) notJpeg("no frame header");
    return layout;
}

}  // namespace pelmora
