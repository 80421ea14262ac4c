// The drawing of every template kind on a Surface, the renderings at print resolution and their
// cache by template key.
#include "artwork/templates.h"

#include <array>
#include <cmath>
#include <stdexcept>

#include "artwork/asset_id.h"
#include "artwork/raster/codec.h"
#include "artwork/raster/raster_surface.h"
#include "book/geometry.h"
#include "book/number_text.h"
#include "book/text.h"

namespace pelmora {
namespace {

// The kinds and labels in menu order; drawTemplate matches on these kind texts, and "blank" has no
// branch of its own, so it gets only the white ground.
constexpr std::array<PageTemplate, 8> kTemplates{{
    {"blank", "Blank page"},
    {"lined", "Lined (wide ruled)"},
    {"grid", "Grid \u00bc\""},
    {"dots", "Dot grid \u00bc\""},
    {"belongs", "\u201cThis book belongs to\u201d"},
    {"title", "Title page"},
    {"copyright", "Copyright page"},
    {"testcolors", "Test your colors"},
}};

constexpr std::string_view kInk = "#1a1a1a";
constexpr std::string_view kSerif = "Georgia, serif";
constexpr std::string_view kSans = "Helvetica, Arial, sans-serif";

// Inches to raster pixels, never made whole.
double px(double inches) { return inches * printDpi; }

// A font as parts, so that drawLine can rebuild it at a smaller size; sizePx may be fractional.
struct TextFont {
    bool bold;
    double sizePx;
    std::string_view families;
};

// Builds the canvas font text that surface.h describes, with the optional "bold " first and the
// size written by shortestNumberText.
std::string fontText(const TextFont& font) {
    return (font.bold ? "bold " : "") + shortestNumberText(font.sizePx) + "px " + std::string(font.families);
}

// One line of text in the font, or, when it is wider than fitWidth, at the smaller size at which
// it is exactly that wide: no line reaches past the frame.
void drawLine(Surface& s, const TextFont& font, std::string_view text, double x, double y, double fitWidth) {
    // The font must be set before measuring, since measureText uses the current font.
    s.setFont(fontText(font));
    const double width = s.measureText(text);
    if (width > fitWidth) s.setFont(fontText({font.bold, font.sizePx * fitWidth / width, font.families}));
    s.fillText(text, x, y);
}

// Greedy word wrap: a word joins the line while the line stays within maxWidth; a word wider than
// that stands alone on its line.
std::vector<std::string> wrapLines(Surface& surface, std::string_view text, double maxWidth) {
    std::vector<std::string> lines;
    std::string line;
    for (const std::string& word : splitAtWhiteSpace(text)) {
        const std::string candidate = line.empty() ? word : line + " " + word;
        // The !line.empty() test keeps an over-wide first word on its own line instead of emitting
        // an empty line before it.
        if (surface.measureText(candidate) > maxWidth && !line.empty()) {
            lines.push_back(std::move(line));
            line = word;
        } else {
            line = candidate;
        }
    }
    // Flushes the last line; text with no words gives no lines.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// A wrapped block in the font, each line fitted to the frame's width.
void drawWrapped(Surface& s, const TextFont& font, std::string_view text, const TemplateFrame& f, double y,
                 double maxWidth, double lineHeight) {
    // Set before wrapping because wrapLines measures in the current font. Lines break at maxWidth,
    // but each drawLine shrinks a line only past the full frame width.
    s.setFont(fontText(font));
    const std::vector<std::string> lines = wrapLines(s, text, maxWidth);
    for (std::size_t i = 0; i < lines.size(); ++i)
        drawLine(s, font, lines[i], f.centre, y + static_cast<double>(i) * lineHeight, f.width);
}

void drawLined(Surface& s, const TemplateFrame& f) {
    // 0.34375 in at 300 px per inch is 103.125 px. The first rule lies one step below the frame
    // top. Colour and width are the stroke settings drawTemplate leaves.
    const double step = px(0.34375);
    for (double y = f.top + step; y <= f.top + f.height; y += step) s.strokeLine(f.left, y, f.left + f.width, y);
}

void drawGrid(Surface& s, const TemplateFrame& f) {
    const double step = px(0.25);
    s.setStrokeColor("#b5b5b5");
    s.setLineWidth(1.5);
    // Lines start on the frame edges, 75 px apart; the +1 px slack lets the last line at the far
    // edge survive rounding in the summed steps.
    for (double x = f.left; x <= f.left + f.width + 1; x += step) s.strokeLine(x, f.top, x, f.top + f.height);
    for (double y = f.top; y <= f.top + f.height + 1; y += step) s.strokeLine(f.left, y, f.left + f.width, y);
}

void drawDots(Surface& s, const TemplateFrame& f) {
    const double step = px(0.25);
    s.setFillColor("#9a9a9a");
    // A dot of radius 4 px at every crossing of the same 75 px lattice the grid uses.
    for (double x = f.left; x <= f.left + f.width + 1; x += step)
        for (double y = f.top; y <= f.top + f.height + 1; y += step) s.fillCircle(x, y, 4);
}

void drawBelongs(Surface& s, const TemplateFrame& f) {
    s.setTextAlign(TextAlign::center);
    s.setFillColor(kInk);
    // Baseline at 38 % of the frame height; the writing rule below sits at half height and spans
    // 64 % of the width about the centre.
    drawLine(s, {false, px(0.42), kSerif}, "This book belongs to", f.centre, f.top + 0.38 * f.height, f.width);
    s.setLineWidth(3);
    s.setStrokeColor(kInk);
    const double y = f.top + 0.5 * f.height;
    s.strokeLine(f.centre - 0.32 * f.width, y, f.centre + 0.32 * f.width, y);
}

void drawTitle(Surface& s, const TemplateFrame& f, const Book& book) {
    s.setTextAlign(TextAlign::center);
    s.setFillColor(kInk);
    drawWrapped(s, {true, px(0.55), kSerif}, book.title.empty() ? "Untitled" : book.title, f, f.top + 0.36 * f.height,
                0.8 * f.width, px(0.62));
    if (!book.subtitle.empty())
        drawWrapped(s, {false, px(0.28), kSerif}, book.subtitle, f, f.top + 0.5 * f.height, 0.7 * f.width, px(0.34));
    if (!book.author.empty())
        drawLine(s, {false, px(0.24), kSerif}, book.author, f.centre, f.top + 0.78 * f.height, f.width);
}

void drawCopyright(Surface& s, const TemplateFrame& f, const Book& book, int year) {
    s.setTextAlign(TextAlign::left);
    s.setFillColor(kInk);
    // Trimmed so that an empty author leaves no trailing space after the year.
    const std::string notice = "Copyright \u00a9 " + std::to_string(year) + " " + book.author;
    const std::string lines[] = {
        book.title.empty() ? "Untitled" : book.title,
        std::string(trimWhiteSpace(notice)),
        "All rights reserved.",
        "",
        "No part of this book may be reproduced in any form",
        "without written permission from the publisher,",
        "except for brief quotations in a review.",
        "",
        "Independently published.",
    };
    // The lines start at 72 % of the frame height, 0.2 in (60 px) apart; the empty strings give
    // blank lines.
    const double first = f.top + 0.72 * f.height, step = px(0.2);
    for (std::size_t i = 0; i < std::size(lines); ++i)
        drawLine(s, {false, px(0.13), kSans}, lines[i], f.left, first + static_cast<double>(i) * step, f.width);
}

void drawTestColors(Surface& s, const TemplateFrame& f) {
    s.setTextAlign(TextAlign::center);
    s.setFillColor(kInk);
    drawLine(s, {true, px(0.36), kSerif}, "Test your colors", f.centre, f.top + px(0.5), f.width);
    const double below = px(1);
    // The cell is sized so that 5 × 8 cells fit across and in the height left below 1 in. For a
    // 1800 × 2400 frame, min(360, 262.5) = 262.5, radius 94.5, and the grid is offset (1800 −
    // 1312.5) / 2 = 243.75 px to centre it.
    const double cell = std::min(f.width / 5, (f.height - below) / 8);
    const double radius = 0.36 * cell;
    s.setStrokeColor(kInk);
    s.setLineWidth(3);
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 5; ++i)
            s.strokeCircle(f.left + (f.width - 5 * cell) / 2 + cell / 2 + i * cell, f.top + below + cell / 2 + j * cell,
                           radius);
}

}  // namespace

std::span<const PageTemplate> pageTemplates() { return kTemplates; }

TemplateFrame templateFrame(const Book& book, int count) {
    // One rendering prints on both sides: across, it keeps to the part that both sides' safe areas
    // share; top and bottom margins are alike on both. The raster's top is the page's top, and the
    // safe area lies as far below it as its y lies above the bottom.
    const Rect right = safeArea(book, count, PageSide::right);
    const Rect left = safeArea(book, count, PageSide::left);
    // Across, the frame is the overlap of the two safe areas: the larger left edge to the smaller
    // right edge.
    const double from = std::max(right.x, left.x);
    const double to = std::min(right.x + right.w, left.x + left.w);
    TemplateFrame f{};
    // Safe areas are in inches; multiplying by printDpi gives raster pixels, unrounded.
    f.left = from * printDpi;
    f.top = right.y * printDpi;
    f.width = (to - from) * printDpi;
    f.height = right.h * printDpi;
    f.centre = f.left + f.width / 2;
    return f;
}

RasterSize templateRasterSize(const Book& book) {
    const PageSize page = pdfPageSize(book);
    // Halves upwards, as the page rounds (2587.5 gives 2588).
    return {static_cast<int>(roundHalfUp(page.w * printDpi)), static_cast<int>(roundHalfUp(page.h * printDpi))};
}

std::string templateCacheKey(std::string_view kind, const Book& book, int count) {
    std::string key(kind);
    // count enters the key only through gutterFor(count), so page counts with the same gutter
    // share a rendering.
    for (const std::string& part : {book.trim, std::string(book.bleed ? "true" : "false"),
                                    shortestNumberText(gutterFor(count)), book.title, book.subtitle, book.author}) {
        key += '|';
        key += part;
    }
    return key;
}

// Unlike drawWrapped, this sets no font and shrinks no line; it draws in whatever font and
// alignment the surface already has.
void wrapText(Surface& surface, std::string_view text, double x, double y, double maxWidth, double lineHeight) {
    const std::vector<std::string> lines = wrapLines(surface, text, maxWidth);
    for (std::size_t i = 0; i < lines.size(); ++i)
        surface.fillText(lines[i], x, y + static_cast<double>(i) * lineHeight);
}

void drawTemplate(Surface& surface, std::string_view kind, const Book& book, int count,
                  const std::function<int()>& localYear) {
    const RasterSize size = templateRasterSize(book);
    surface.setFillColor("#ffffff");
    // The ground covers the whole raster, bleed included, before the frame is used.
    surface.fillRect(0, 0, size.w, size.h);
    const TemplateFrame f = templateFrame(book, count);
    // These defaults are what drawLined draws with; the other kinds set their own colours and
    // widths where they differ.
    surface.setStrokeColor("#8a8a8a");
    surface.setFillColor(kInk);
    surface.setLineWidth(2);
    if (kind == "lined")
        drawLined(surface, f);
    else if (kind == "grid")
        drawGrid(surface, f);
    else if (kind == "dots")
        drawDots(surface, f);
    else if (kind == "belongs")
        drawBelongs(surface, f);
    else if (kind == "title")
        drawTitle(surface, f, book);
    else if (kind == "copyright") {
        if (!localYear) throw std::logic_error("no local-year clock installed for the copyright page");
        drawCopyright(surface, f, book, localYear());
    } else if (kind == "testcolors")
        drawTestColors(surface, f);
    // "blank" and any kind outside the table: the white page.
}

// An empty encoder falls back to encodeJpeg, so the default cache needs no arguments.
TemplateCache::TemplateCache(LocalYearClock localYear, JpegEncoder encode)
    : localYear_(std::move(localYear)), encode_(encode ? std::move(encode) : JpegEncoder(encodeJpeg)) {}

void TemplateCache::setLocalYearClock(LocalYearClock localYear) {
    const std::lock_guard<std::mutex> guard(lock_);
    localYear_ = std::move(localYear);
}

std::size_t TemplateCache::size() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return entries_.size();
}

ImageRef TemplateCache::render(std::string_view kind, const Book& book, int count) {
    const std::string key = templateCacheKey(kind, book, count);
    LocalYearClock clock;
    {
        // The lock covers only the lookup and the copy of the clock; drawing and encoding run
        // without it, and a clock set meanwhile does not affect this drawing.
        const std::lock_guard<std::mutex> guard(lock_);
        if (const auto hit = entries_.find(key); hit != entries_.end()) return hit->second;
        clock = localYear_;
    }
    const RasterSize size = templateRasterSize(book);
    std::optional<std::vector<std::uint8_t>> jpeg;
    {
        // The raster lives only until its JPEG is made.
        RasterSurface surface(size.w, size.h);
        drawTemplate(surface, kind, book, count, clock);
        jpeg = encode_(surface.raster(), templateQuality);
    }
    // An empty result counts as failure too; in both cases nothing is stored.
    if (!jpeg || jpeg->empty()) throw std::runtime_error("toBlob failed");
    auto asset = std::make_shared<ImageAsset>();
    asset->id = newAssetId();
    asset->mime = "image/jpeg";
    asset->pxW = size.w;
    asset->pxH = size.h;
    asset->bytes = std::move(*jpeg);
    const std::lock_guard<std::mutex> guard(lock_);
    // Stored under the lock again; a key drawn by two threads at once keeps the asset stored last.
    entries_[key] = asset;
    return asset;
}

TemplateCache& templateCache() {
    // A function-local static, built on first use; C++ makes its initialisation happen once even
    // across threads.
    static TemplateCache cache;
    return cache;
}

void setLocalYearClock(LocalYearClock localYear) { templateCache().setLocalYearClock(std::move(localYear)); }

// Goes through the run's single cache, so equal keys give back the same asset.
ImageRef renderTemplate(std::string_view kind, const Book& book, int count) {
    return templateCache().render(kind, book, count);
}

}  // namespace pelmora
