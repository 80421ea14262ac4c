// The CFF subsetter: the INDEXes read, the glyphs not shown emptied, the font written again.
#include "pdf/writer/cff_subset.h"

#include <stdexcept>
#include <string>

namespace pelmora {
namespace {

// Every parse failure in this file ends here, so a caller sees std::invalid_argument for any font
// program this code cannot read.
[[noreturn]] void fail(const std::string& what) { throw std::invalid_argument("not a CFF font program: " + what); }

using Bytes = std::vector<std::uint8_t>;
using Span = std::span<const std::uint8_t>;

// Reads `size` bytes at `at` as one big-endian number after checking that they lie inside `data`;
// for example, bytes 01 02 with size 2 give 258.
std::size_t readOffset(Span data, std::size_t at, int size) {
    if (at + static_cast<std::size_t>(size) > data.size()) fail("offset past the end");
    std::size_t value = 0;
    for (int i = 0; i < size; ++i) value = value << 8 | data[at + static_cast<std::size_t>(i)];
    return value;
}

// An INDEX: where it starts and ends, and its items as ranges of the program.
struct Index {
    // `begin` is where the 2-byte count lies, and `end` is the first byte after the last item's
    // data, so INDEXes read one after another chain through `end`.
    std::size_t begin = 0, end = 0;
    std::vector<Span> items;
};

// Layout read here: a 2-byte count, a 1-byte offSize, count+1 offsets of offSize bytes, then the
// data. Offsets count from 1 at the byte before the data. With at=10, count 2 and offSize 1, the
// offsets sit at 13..15, base is 15, and offset 1 is byte 16, the first data byte.
Index readIndex(Span data, std::size_t at) {
    Index index{at, at, {}};
    const std::size_t count = readOffset(data, at, 2);
    // An empty INDEX is only its count, with no offSize byte and no offsets.
    if (count == 0) {
        index.end = at + 2;
        return index;
    }
    const int offSize = static_cast<int>(readOffset(data, at + 2, 1));
    if (offSize < 1 || offSize > 4) fail("bad offset size");
    const std::size_t offsets = at + 3;
    const std::size_t base = offsets + (count + 1) * static_cast<std::size_t>(offSize) - 1;
    std::size_t previous = readOffset(data, offsets, offSize);
    for (std::size_t i = 1; i <= count; ++i) {
        const std::size_t next = readOffset(data, offsets + i * static_cast<std::size_t>(offSize), offSize);
        // Offsets must be at least 1 and must not decrease, and each item must end inside the
        // program before its range is taken.
        if (previous < 1 || next < previous || base + next > data.size()) fail("bad INDEX offsets");
        index.items.push_back(data.subspan(base + previous, next - previous));
        previous = next;
    }
    // The last offset marks the end of the data, and so the end of the INDEX.
    index.end = base + previous;
    return index;
}

// Writes the layout that readIndex reads. The last offset is 1 plus the total data size, and
// offSize is the fewest bytes that hold it. Items of 3 and 4 bytes give offsets 1, 4 and 8 with
// offSize 1.
void writeIndex(Bytes& out, const std::vector<Span>& items) {
    out.push_back(static_cast<std::uint8_t>(items.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(items.size()));
    if (items.empty()) return;
    std::size_t total = 1;
    for (Span item : items) total += item.size();
    const int offSize = total <= 0xFF ? 1 : total <= 0xFFFF ? 2 : total <= 0xFFFFFF ? 3 : 4;
    out.push_back(static_cast<std::uint8_t>(offSize));
    std::size_t offset = 1;
    const auto put = [&](std::size_t value) {
        for (int i = offSize - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    put(offset);
    for (Span item : items) put(offset += item.size());
    for (Span item : items) out.insert(out.end(), item.begin(), item.end());
}

// One DICT entry: its operator (12 x as 1200 + x), its operands as written, and the integer ones.
struct Entry {
    // Escaped operators (byte 12 followed by x) are stored as 1200 + x, so one int covers both the
    // 1-byte and the 2-byte forms.
    int op;
    Span operands;
    std::vector<long> values;
};

// Operands pile up in `values` until an operator byte (0..21) closes an entry with them. The
// integer forms are: 28 for int16, 29 for int32, 32..246 for b0-139, 247..250 for
// (b0-247)*256+b1+108, and 251..254 for the negative mirror. For example, 8B gives 0, and FA FF
// gives 3*256+255+108 = 1131.
std::vector<Entry> readDict(Span data) {
    std::vector<Entry> entries;
    std::size_t start = 0, i = 0;
    std::vector<long> values;
    const auto need = [&](std::size_t n) {
        if (i + n > data.size()) fail("DICT operand past the end");
    };
    while (i < data.size()) {
        const int b0 = data[i];
        if (b0 <= 21) {
            int op = b0;
            ++i;
            if (b0 == 12) {
                need(1);
                op = 1200 + data[i++];
            }
            // `i` already stands past the operator, so one or two bytes are taken off to keep the
            // operator out of the copied operand bytes.
            entries.push_back({op, data.subspan(start, i - start - (op >= 1200 ? 2 : 1)), values});
            // Cleared so that each entry carries only the operands written since the previous
            // operator.
            values.clear();
            start = i;
        } else if (b0 == 28) {
            need(3);
            values.push_back(static_cast<std::int16_t>(data[i + 1] << 8 | data[i + 2]));
            i += 3;
        } else if (b0 == 29) {
            need(5);
            values.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(data[i + 1]) << 24 |
                                                       static_cast<std::uint32_t>(data[i + 2]) << 16 |
                                                       static_cast<std::uint32_t>(data[i + 3]) << 8 | data[i + 4]));
            i += 5;
        } else if (b0 == 30) {  // a real: nibbles up to the one that ends it
            ++i;
            // Stops after the byte where either nibble is F; the loop's ++i leaves `i` on the byte
            // after it.
            for (bool end = false; !end; ++i) {
                need(1);
                end = (data[i] & 0x0F) == 0x0F || (data[i] >> 4) == 0x0F;
            }
            // The placeholder keeps the count of operands right, which single() checks.
            values.push_back(0);  // no offset is a real
        } else if (b0 >= 32 && b0 <= 246) {
            values.push_back(b0 - 139);
            ++i;
        } else if (b0 >= 247 && b0 <= 250) {
            need(2);
            values.push_back((b0 - 247) * 256 + data[i + 1] + 108);
            i += 2;
        } else if (b0 >= 251 && b0 <= 254) {
            need(2);
            values.push_back(-(b0 - 251) * 256 - data[i + 1] - 108);
            i += 2;
        } else {
            fail("reserved DICT byte");
        }
    }
    // Operands left without a closing operator make the DICT malformed.
    if (start != data.size()) fail("DICT ends in operands");
    return entries;
}

// Returns the first entry with that operator, or nullptr when there is none.
const Entry* find(const std::vector<Entry>& dict, int op) {
    for (const Entry& e : dict)
        if (e.op == op) return &e;
    return nullptr;
}

// Always five bytes (29 and then four big-endian bytes), so an offset can be reserved before its
// value is known.
void putInt32(Bytes& out, long value) {
    const auto v = static_cast<std::uint32_t>(value);
    out.insert(out.end(), {29, static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                           static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

// The inverse of the 1200 + x mapping in Entry.
void putOperator(Bytes& out, int op) {
    if (op >= 1200) {
        out.push_back(12);
        out.push_back(static_cast<std::uint8_t>(op - 1200));
    } else {
        out.push_back(static_cast<std::uint8_t>(op));
    }
}

// The dictionary without the operators in `moved`, which the caller appends with values it knows
// only later; written as five-byte integers, they keep the dictionary's size whatever the values.
Bytes dictWithout(const std::vector<Entry>& dict, std::initializer_list<int> moved) {
    Bytes out;
    for (const Entry& e : dict) {
        bool skip = false;
        for (int op : moved) skip = skip || e.op == op;
        if (skip) continue;
        // The kept operands are copied byte for byte as written, reals included, so the entries
        // that stay are unchanged.
        out.insert(out.end(), e.operands.begin(), e.operands.end());
        putOperator(out, e.op);
    }
    return out;
}

constexpr int charsetOp = 15, encodingOp = 16, charStringsOp = 17, privateOp = 18, subrsOp = 19;
// These follow Entry's mapping, for example 1230 for the escaped operator 12 30.
constexpr int rosOp = 1230, fdArrayOp = 1236, fdSelectOp = 1237;

// Requires exactly `n` operands and returns the last one; a missing entry also fails.
long single(const Entry* e, std::size_t n = 1) {
    if (!e || e->values.size() != n) fail("bad top DICT entry");
    return e->values.back();
}

// The bytes of a custom charset for `glyphs` glyphs, from its format.
Span charsetData(Span data, std::size_t at, std::size_t glyphs) {
    // In formats 1 and 2, the format number is also the width in bytes of each range's nLeft
    // field.
    const std::size_t format = readOffset(data, at, 1);
    std::size_t end = at + 1;
    if (format == 0) {
        // Format 0 holds one 2-byte SID per glyph except .notdef; the caller has already made sure
        // there is at least one glyph.
        end += 2 * (glyphs - 1);
    } else if (format == 1 || format == 2) {
        // Each range holds a 2-byte first SID and an nLeft, and covers nLeft+1 glyphs. With 10
        // glyphs in format 1, one range with nLeft 8 covers 1+9 = 10, and the charset ends at
        // at+1+3.
        for (std::size_t covered = 1; covered < glyphs;) {
            const std::size_t left = readOffset(data, end + 2, static_cast<int>(format));
            covered += left + 1;
            end += 2 + format;
        }
    } else {
        fail("unknown charset format");
    }
    if (end > data.size()) fail("charset past the end");
    return data.subspan(at, end - at);
}

Span encodingData(Span data, std::size_t at) {
    const std::size_t format = readOffset(data, at, 1);
    std::size_t end = at + 1;
    const std::size_t n = readOffset(data, end++, 1);
    // The low seven bits give the format: format 0 has one code byte per entry, and format 1 has
    // 2-byte ranges.
    if ((format & 0x7F) == 0)
        end += n;
    else if ((format & 0x7F) == 1)
        end += 2 * n;
    else
        fail("unknown encoding format");
    // The high bit adds supplements: a count byte, then 3 bytes each.
    if (format & 0x80) end += 1 + 3 * readOffset(data, end, 1);
    if (end > data.size()) fail("encoding past the end");
    return data.subspan(at, end - at);
}

}  // namespace

std::vector<std::uint8_t> subsetCff(std::span<const std::uint8_t> program, const std::vector<bool>& keep) {
    // Byte 2 of the header is its size, and the Name, Top DICT, String and Global Subr INDEXes
    // follow it in that order.
    if (program.size() < 4 || program[0] != 1) fail("no CFF version 1 header");
    const std::size_t headerSize = program[2];
    const Index names = readIndex(program, headerSize);
    const Index tops = readIndex(program, names.end);
    const Index strings = readIndex(program, tops.end);
    const Index globalSubrs = readIndex(program, strings.end);
    if (names.items.size() != 1 || tops.items.size() != 1) fail("not exactly one font");
    const std::vector<Entry> top = readDict(tops.items[0]);
    // Only name-keyed fonts are handled, so any CID operator rejects the font.
    if (find(top, rosOp) || find(top, fdArrayOp) || find(top, fdSelectOp)) fail("a CID-keyed font");

    // The CharStrings offset counts from the start of the program.
    const Index charStrings = readIndex(program, static_cast<std::size_t>(single(find(top, charStringsOp))));
    const std::size_t glyphCount = charStrings.items.size();
    if (glyphCount == 0) fail("no glyphs");
    const Entry* charsetEntry = find(top, charsetOp);
    const long charsetAt = charsetEntry ? single(charsetEntry) : 0;  // 0 to 2: a predefined charset
    // Only a custom charset (offset above 2) is copied and placed again.
    const Span charset = charsetAt > 2 ? charsetData(program, static_cast<std::size_t>(charsetAt), glyphCount) : Span{};
    const Entry* encodingEntry = find(top, encodingOp);
    const long encodingAt = encodingEntry ? single(encodingEntry) : 0;  // 0 and 1: predefined
    const Span encoding = encodingAt > 1 ? encodingData(program, static_cast<std::size_t>(encodingAt)) : Span{};
    // The top DICT loses these entries and gets them back only for custom data, so a predefined
    // non-default choice would fall back to the default; such fonts are rejected instead.
    if (charsetAt == 1 || charsetAt == 2 || encodingAt == 1) fail("a predefined expert charset or encoding");
    const Entry* privateEntry = find(top, privateOp);
    // The Private entry's operands are its size and then its offset.
    if (!privateEntry || privateEntry->values.size() != 2) fail("no Private DICT");
    const auto privateSize = static_cast<std::size_t>(privateEntry->values[0]);
    const auto privateAt = static_cast<std::size_t>(privateEntry->values[1]);
    if (privateAt + privateSize > program.size()) fail("Private DICT past the end");
    const std::vector<Entry> privateDict = readDict(program.subspan(privateAt, privateSize));
    // The Subrs offset counts from the start of the Private DICT.
    const Entry* subrsEntry = find(privateDict, subrsOp);
    const Index localSubrs =
        subrsEntry ? readIndex(program, privateAt + static_cast<std::size_t>(single(subrsEntry))) : Index{};

    // Sizes first, so that the top DICT can name where everything after it lies.
    const Bytes topKept = dictWithout(top, {charsetOp, encodingOp, charStringsOp, privateOp});
    // Each relocated entry is a 5-byte integer plus an operator byte: 6 for charset, encoding and
    // CharStrings, and 11 for Private with its two integers. A 40-byte kept DICT with a custom
    // charset and no encoding gives 40+6+6+11 = 63.
    const std::size_t topSize = topKept.size() + (charset.empty() ? 0 : 6) + (encoding.empty() ? 0 : 6) + 6 + 11;
    Bytes privateOut = dictWithout(privateDict, {subrsOp});
    if (subrsEntry) {
        // Once the entry is appended, the Private DICT is 6 bytes longer, and the local Subrs are
        // placed right after it, so this offset equals its final size.
        putInt32(privateOut, static_cast<long>(privateOut.size() + 6));
        putOperator(privateOut, subrsOp);
    }

    // A charstring made of a single endchar operator (14), used for every dropped glyph.
    static const std::uint8_t endchar[] = {14};
    std::vector<Span> glyphs;
    // Glyph 0 always stays, and glyph indices past the end of `keep` count as not kept.
    for (std::size_t gid = 0; gid < glyphCount; ++gid)
        glyphs.push_back(gid == 0 || (gid < keep.size() && keep[gid]) ? charStrings.items[gid] : Span(endchar));

    // The header and the Name INDEX are copied unchanged.
    Bytes out(program.begin(), program.begin() + static_cast<std::ptrdiff_t>(headerSize));
    out.insert(out.end(), program.begin() + static_cast<std::ptrdiff_t>(names.begin),
               program.begin() + static_cast<std::ptrdiff_t>(names.end));
    const std::size_t topIndexAt = out.size();
    // A one-item INDEX's last offset is topSize+1, and this repeats the choice writeIndex will
    // make, so afterTop can be known in advance.
    const int topOffSize = topSize + 1 <= 0xFF ? 1 : 2;
    // The INDEX is made of 2 count bytes, 1 offSize byte, two offsets and the DICT data.
    const std::size_t afterTop = topIndexAt + 3 + 2 * static_cast<std::size_t>(topOffSize) + topSize;
    Bytes tail;  // everything after the top DICT INDEX, placed from afterTop
    // The String and Global Subr INDEXes lie next to each other in the program and are copied as
    // one block; the top DICT names neither of them.
    tail.insert(tail.end(), program.begin() + static_cast<std::ptrdiff_t>(strings.begin),
                program.begin() + static_cast<std::ptrdiff_t>(globalSubrs.end));
    // Each position is taken before its data is appended, and afterTop is added to make it
    // absolute.
    const std::size_t charsetOut = afterTop + tail.size();
    tail.insert(tail.end(), charset.begin(), charset.end());
    const std::size_t encodingOut = afterTop + tail.size();
    tail.insert(tail.end(), encoding.begin(), encoding.end());
    const std::size_t charStringsOut = afterTop + tail.size();
    writeIndex(tail, glyphs);
    const std::size_t privateOutAt = afterTop + tail.size();
    tail.insert(tail.end(), privateOut.begin(), privateOut.end());
    // These follow the Private DICT directly, where its rewritten Subrs offset points.
    if (subrsEntry)
        tail.insert(tail.end(), program.begin() + static_cast<std::ptrdiff_t>(localSubrs.begin),
                    program.begin() + static_cast<std::ptrdiff_t>(localSubrs.end));

    Bytes topDict = topKept;
    if (!charset.empty()) {
        putInt32(topDict, static_cast<long>(charsetOut));
        putOperator(topDict, charsetOp);
    }
    if (!encoding.empty()) {
        putInt32(topDict, static_cast<long>(encodingOut));
        putOperator(topDict, encodingOp);
    }
    putInt32(topDict, static_cast<long>(charStringsOut));
    putOperator(topDict, charStringsOp);
    putInt32(topDict, static_cast<long>(privateOut.size()));
    // The Private operands go in DICT order: size first, then offset.
    putInt32(topDict, static_cast<long>(privateOutAt));
    putOperator(topDict, privateOp);
    // All offsets above assumed this size, so a different one would leave them all wrong.
    if (topDict.size() != topSize) throw std::logic_error("CFF top DICT size");

    writeIndex(out, {Span(topDict)});
    // This fails if writeIndex picked an offSize other than topOffSize, which would shift every
    // offset.
    if (out.size() != afterTop) throw std::logic_error("CFF top DICT INDEX size");
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

}  // namespace pelmora
