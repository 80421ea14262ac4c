// The trim-size table, a new Book's defaults and the page ids.
#include "book/book.h"

#include <array>

namespace pelmora {
namespace {

// Row order is the editor's listing order, and the first row is both the default trim and the
// fallback.
constexpr std::array<TrimSize, 9> kTrimSizes{{
    {"8.5x11", "8.5 \u00d7 11\" (US Letter)", 8.5, 11},
    {"8.5x8.5", "8.5 \u00d7 8.5\" (square)", 8.5, 8.5},
    {"8x10", "8 \u00d7 10\"", 8, 10},
    {"7x10", "7 \u00d7 10\"", 7, 10},
    {"6x9", "6 \u00d7 9\"", 6, 9},
    {"5.5x8.5", "5.5 \u00d7 8.5\"", 5.5, 8.5},
    {"5x8", "5 \u00d7 8\"", 5, 8},
    {"a4", "A4 (8.27 \u00d7 11.69\")", 8.27, 11.69},
    {"a5", "A5 (5.83 \u00d7 8.27\")", 5.83, 8.27},
}};

constexpr std::array<ListOption, 2> kPapers{{{"white", "White"}, {"cream", "Cream"}}};

constexpr std::array<ListOption, 3> kInks{{
    {"bw", "Black & white"},
    {"color-standard", "Standard color"},
    {"color-premium", "Premium color"},
}};

}  // namespace

std::span<const TrimSize> trimSizes() { return kTrimSizes; }

std::span<const ListOption> paperOptions() { return kPapers; }

std::span<const ListOption> inkOptions() { return kInks; }

const TrimSize& trimSizeOf(const Book& book) {
    for (const TrimSize& row : kTrimSizes)
        if (row.id == book.trim) return row;
    // Any id without an exact match falls back to the first row; book.trim itself is left
    // unchanged.
    return kTrimSizes.front();
}

Book newBook() { return Book{}; }

std::string toBase36(std::uint64_t value) {
    constexpr std::string_view digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    // A do-while, so zero still yields "0". Digits are prepended least significant first: 71 gives
    // 'z' (35), then 1, so "1z".
    do {
        out.insert(out.begin(), digits[value % 36]);
        value /= 36;
    } while (value != 0);
    return out;
}

std::string PageIdGenerator::next(std::int64_t nowMillis) {
    // A clock before 1970 has no defined id; it is taken as zero rather than given a sign.
    const auto ms = nowMillis < 0 ? 0u : static_cast<std::uint64_t>(nowMillis);
    // The counter is post-incremented, so two ids taken in the same millisecond still differ; the
    // first id ends in "-0".
    return toBase36(ms) + "-" + toBase36(counter_++);
}

std::string newPageId(std::int64_t nowMillis) {
    // A function-local static: one generator for the process, created on the first call.
    static PageIdGenerator generator;
    return generator.next(nowMillis);
}

}  // namespace pelmora
