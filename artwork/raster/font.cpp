// The embedded fonts at work: reading a font text, laying out and measuring a line, drawing its
// glyphs onto a raster.
#include "artwork/raster/font.h"

#include <stb/stb_truetype.h>

#include <array>
#include <cctype>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "artwork/raster/fonts/embedded_fonts.h"
#include "artwork/raster/unicode/nfc.h"
#include "book/text.h"

namespace pelmora {
namespace {

struct Face {
    stbtt_fontinfo info;
};

// The four faces in the order a character is looked for: the asked face first, then the other
// family of the same weight, then the other weight of each family.
std::array<const Face*, 4> facesFor(const FontSpec& font) {
    // Parsed once for the run; the font bytes are constant data of the program.
    static const std::array<Face, 4> faces = [] {
        std::array<Face, 4> out{};
        const fonts::FontFile files[4] = {fonts::serifRegular(), fonts::serifBold(), fonts::sansRegular(),
                                          fonts::sansBold()};
        for (int i = 0; i < 4; ++i)
            if (!stbtt_InitFont(&out[static_cast<std::size_t>(i)].info, files[i].data, 0))
                throw std::runtime_error("embedded font does not load");
        return out;
    }();
    const std::size_t family = font.family == FontFamily::serif ? 0 : 2, other = 2 - family;
    const std::size_t weight = font.bold ? 1 : 0, otherWeight = 1 - weight;
    return {&faces[family + weight], &faces[other + weight], &faces[family + otherWeight], &faces[other + otherWeight]};
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimAscii(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::optional<FontFamily> familyOf(std::string_view name) {
    name = trimAscii(name);
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
        name = name.substr(1, name.size() - 2);
    const std::string n = lower(name);
    for (const char* serif : {"georgia", "serif", "times", "times new roman", "dejavu serif", "liberation serif"})
        if (n == serif) return FontFamily::serif;
    for (const char* sans :
         {"helvetica", "arial", "sans-serif", "helvetica neue", "liberation sans", "dejavu sans", "system-ui"})
        if (n == sans) return FontFamily::sansSerif;
    return std::nullopt;
}

// A size as "165" or "84.00000000000001", above zero; read without the C library so that the
// process locale's decimal sign does not matter.
std::optional<double> pixelSize(std::string_view text) {
    double whole = 0, fraction = 0, scale = 1;
    bool digits = false, point = false;
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (point)
                fraction += (c - '0') * (scale /= 10);
            else
                whole = whole * 10 + (c - '0');
        } else {
            return std::nullopt;
        }
    }
    const double size = whole + fraction;
    if (!digits || !(size > 0) || !std::isfinite(size)) return std::nullopt;
    return size;
}

// Variation selectors only choose how the character before them looks: they draw nothing.
bool isVariationSelector(char32_t cp) { return (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF); }

// One glyph after another along the baseline, the text composed (NFC) first: visit(face, scale,
// glyph, pen) for each, then visit(nullptr, 0, -1, pen) with the advance of the whole text. Each
// character takes the first face that has it; one that no face has is the asked face's .notdef,
// a hollow box, except white space, which takes the width of a blank.
template <typename Visit>
void layOut(const FontSpec& font, std::string_view utf8, Visit visit) {
    const std::array<const Face*, 4> faces = facesFor(font);
    std::u32string text;
    forEachCodepoint(utf8, [&](char32_t cp) { text += cp; });
    const stbtt_fontinfo* previousFace = nullptr;
    int previous = 0;
    double pen = 0;
    for (char32_t cp : toNfc(text)) {
        if (isVariationSelector(cp)) continue;
        const stbtt_fontinfo* face = &faces[0]->info;
        int glyph = 0;
        for (const Face* f : faces)
            if (const int g = stbtt_FindGlyphIndex(&f->info, static_cast<int>(cp))) {
                face = &f->info;
                glyph = g;
                break;
            }
        if (glyph == 0 && isWhiteSpace(cp)) glyph = stbtt_FindGlyphIndex(face, ' ');
        const float scale = stbtt_ScaleForMappingEmToPixels(face, static_cast<float>(font.sizePx));
        const double penScale = scale;
        if (previous && face == previousFace) pen += penScale * stbtt_GetGlyphKernAdvance(face, previous, glyph);
        visit(face, scale, glyph, pen);
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(face, glyph, &advance, &bearing);
        pen += penScale * advance;
        previous = glyph;
        previousFace = face;
    }
    visit(nullptr, 0.0f, -1, pen);
}

}  // namespace

std::optional<FontSpec> parseFont(std::string_view text) {
    FontSpec font;
    text = trimAscii(text);
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(' '), text.size());
        const std::string_view token = text.substr(0, end);
        if (token.size() > 2 && token.substr(token.size() - 2) == "px") {
            const auto size = pixelSize(token.substr(0, token.size() - 2));
            if (!size) return std::nullopt;
            font.sizePx = *size;
            std::string_view families = end < text.size() ? text.substr(end + 1) : std::string_view{};
            if (trimAscii(families).empty()) return std::nullopt;
            font.family = FontFamily::sansSerif;
            while (!families.empty()) {
                const std::size_t comma = std::min(families.find(','), families.size());
                if (const auto family = familyOf(families.substr(0, comma))) {
                    font.family = *family;
                    break;
                }
                families = comma < families.size() ? families.substr(comma + 1) : std::string_view{};
            }
            return font;
        }
        const std::string word = lower(token);
        if (word == "bold" || word == "bolder" || word == "600" || word == "700" || word == "800" || word == "900")
            font.bold = true;
        else if (word != "normal" && word != "italic" && word != "oblique" && word != "400" && word != "500" &&
                 word != "lighter" && word != "100" && word != "200" && word != "300")
            return std::nullopt;
        text = trimAscii(text.substr(end));
    }
    return std::nullopt;
}

double measureText(const FontSpec& font, std::string_view utf8) {
    double width = 0;
    layOut(font, utf8, [&](const stbtt_fontinfo*, float, int glyph, double pen) {
        if (glyph < 0) width = pen;
    });
    return width;
}

void drawText(Raster& raster, const FontSpec& font, std::string_view utf8, double x, double y, Rgb color) {
    // Far outside any raster (or not a number): nothing to draw, and pixel indices would overflow.
    constexpr double far = 1e8;
    if (!(std::fabs(x) < far && std::fabs(y) < far && font.sizePx < far)) return;
    const double baseFloor = std::floor(y);
    const float shiftY = static_cast<float>(y - baseFloor);
    std::vector<std::uint8_t> glyphPixels;
    layOut(font, utf8, [&](const stbtt_fontinfo* info, float scale, int glyph, double pen) {
        if (glyph < 0) return;
        const double gx = x + pen;
        const double gxFloor = std::floor(gx);
        const float shiftX = static_cast<float>(gx - gxFloor);
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBoxSubpixel(info, glyph, scale, scale, shiftX, shiftY, &x0, &y0, &x1, &y1);
        const int w = x1 - x0, h = y1 - y0;
        if (w <= 0 || h <= 0) return;
        glyphPixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
        stbtt_MakeGlyphBitmapSubpixel(info, glyphPixels.data(), w, h, w, scale, scale, shiftX, shiftY, glyph);
        const int left = static_cast<int>(gxFloor) + x0;
        const int top = static_cast<int>(baseFloor) + y0;
        for (int row = 0; row < h; ++row) {
            const int ry = top + row;
            if (ry < 0 || ry >= raster.height()) continue;
            const int from = std::max(0, -left), to = std::min(w, raster.width() - left);
            if (from >= to) continue;
            blendCoverageRow(raster.row(ry) + static_cast<std::size_t>(left + from) * 3,
                             glyphPixels.data() + static_cast<std::size_t>(row) * w + from, to - from, color);
        }
    });
}

}  // namespace pelmora
