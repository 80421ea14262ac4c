// Canonical composition over the tables generated from the Unicode Character Database at build
// time.
#include "artwork/raster/unicode/nfc.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "artwork/raster/unicode/nfc_tables.h"

namespace pelmora {
namespace {

// Hangul syllables compose and decompose by arithmetic (Unicode Standard, section 3.12).
constexpr char32_t sBase = 0xAC00, lBase = 0x1100, vBase = 0x1161, tBase = 0x11A7;
constexpr char32_t lCount = 19, vCount = 21, tCount = 28, nCount = vCount * tCount, sCount = lCount * nCount;

// Below U+0300 no character has a combining class or composes with what follows it, and every
// decomposition there composes back to the character itself: such text is its own NFC form.
constexpr char32_t firstComposing = 0x300;

int combiningClass(char32_t c) {
    const auto* end = nfc::combiningClasses + nfc::combiningClassCount;
    const auto* hit = std::lower_bound(nfc::combiningClasses, end, c,
                                       [](const nfc::CombiningClass& e, char32_t code) { return e.code < code; });
    return hit != end && hit->code == c ? hit->value : 0;
}

void decompose(char32_t c, std::u32string& out) {
    if (c >= sBase && c < sBase + sCount) {
        const char32_t s = c - sBase;
        out += lBase + s / nCount;
        out += vBase + (s % nCount) / tCount;
        if (s % tCount) out += tBase + s % tCount;
        return;
    }
    const auto* end = nfc::decompositions + nfc::decompositionCount;
    const auto* hit = std::lower_bound(nfc::decompositions, end, c,
                                       [](const nfc::Decomposition& e, char32_t code) { return e.code < code; });
    if (hit != end && hit->code == c)
        out.append(nfc::decompositionParts + hit->at, hit->length);
    else
        out += c;
}

// The primary composite of a pair, or 0 when the pair does not compose.
char32_t compose(char32_t first, char32_t second) {
    if (first >= lBase && first < lBase + lCount && second >= vBase && second < vBase + vCount)
        return sBase + ((first - lBase) * vCount + (second - vBase)) * tCount;
    if (first >= sBase && first < sBase + sCount && (first - sBase) % tCount == 0 && second > tBase &&
        second < tBase + tCount)
        return first + (second - tBase);
    const auto* end = nfc::compositions + nfc::compositionCount;
    const auto* hit =
        std::lower_bound(nfc::compositions, end, std::pair{first, second},
                         [](const nfc::Composition& e, std::pair<char32_t, char32_t> key) {
                             return e.first < key.first || (e.first == key.first && e.second < key.second);
                         });
    return hit != end && hit->first == first && hit->second == second ? hit->composite : 0;
}

}  // namespace

std::u32string toNfc(std::u32string_view text) {
    if (std::all_of(text.begin(), text.end(), [](char32_t c) { return c < firstComposing; }))
        return std::u32string(text);

    // 1. Full canonical decomposition, then the combining marks of each run in canonical order.
    std::u32string d;
    for (char32_t c : text) decompose(c, d);
    std::vector<int> classes(d.size());
    for (std::size_t i = 0; i < d.size(); ++i) classes[i] = combiningClass(d[i]);
    for (std::size_t i = 0; i < d.size();) {
        if (classes[i] == 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < d.size() && classes[end] != 0) ++end;
        std::vector<std::pair<int, char32_t>> run;
        for (std::size_t k = i; k < end; ++k) run.emplace_back(classes[k], d[k]);
        std::stable_sort(run.begin(), run.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t k = i; k < end; ++k) std::tie(classes[k], d[k]) = run[k - i];
        i = end;
    }

    // 2. Canonical composition: each character joins the last starter unless a character between
    // them has its combining class or a starter's (it is blocked).
    std::u32string out;
    std::size_t starter = std::u32string::npos;  // in out
    int lastClass = -1;                          // of the last character kept in out after the starter; -1: none yet
    for (std::size_t i = 0; i < d.size(); ++i) {
        const char32_t c = d[i];
        const int cc = classes[i];
        if (starter != std::u32string::npos && (lastClass == -1 || lastClass < cc)) {
            if (const char32_t composite = compose(out[starter], c)) {
                out[starter] = composite;
                continue;
            }
        }
        if (cc == 0) {
            starter = out.size();
            lastClass = -1;
        } else {
            lastClass = cc;
        }
        out += c;
    }
    return out;
}

}  // namespace pelmora
