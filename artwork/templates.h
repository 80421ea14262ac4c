// Template pages: the eight kinds, their drawing at 300 pixels per inch and the cache of renderings.
//
//   ImageRef page = renderTemplate("lined", book, printPageCount(book));
//
// A rendering is a JPEG ImageAsset of the whole PDF page of the book (bleed included when the book
// bleeds). One rendering prints on right-hand and left-hand pages alike, so it is laid out in the
// frame that both sides' safe areas share, and a text line wider than the frame is drawn smaller. The cache keeps every rendering for the run,
// keyed by kind, trim, bleed, gutter band, title, subtitle and author; an equal key gives back the
// very same asset, so a book's template pages of one kind share one asset. A rendering is fixed at
// its first drawing: a copyright page keeps the year in which its key was first drawn.
//
// The copyright year is the local calendar year at the moment of drawing; the core reads no clock,
// so the host installs one (setLocalYearClock) before the first copyright page is drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "book/book.h"
#include "artwork/raster/raster.h"
#include "artwork/raster/surface.h"

namespace pelmora {

struct PageTemplate {
    std::string_view kind;
    std::string_view label;
};

// The eight kinds with their labels, in the order the Add page menu lists them.
std::span<const PageTemplate> pageTemplates();

// The rectangle a template is laid out in, in raster pixels from the top-left corner: across, the
// part of the page inside the safe areas of both a right-hand and a left-hand page; top and bottom,
// the safe area's.
struct TemplateFrame {
    double left, top, width, height, centre;
};
TemplateFrame templateFrame(const Book& book, int count);

// The raster size: the PDF page size × 300, each side to the nearest pixel, halves upwards.
struct RasterSize {
    int w, h;
};
RasterSize templateRasterSize(const Book& book);

// kind|trim|bleed|gutter|title|subtitle|author.
std::string templateCacheKey(std::string_view kind, const Book& book, int count);

// Draws the text as greedy word-wrapped lines in the surface's current font and alignment, line i
// with its baseline at y + i × lineHeight. A word wider than maxWidth stands alone on its line.
void wrapText(Surface& surface, std::string_view text, double x, double y, double maxWidth, double lineHeight);

// Draws the whole page of the kind (white ground included) on a surface of templateRasterSize.
// A kind outside the table leaves a white page. localYear is called only by the copyright page.
void drawTemplate(Surface& surface, std::string_view kind, const Book& book, int count,
                  const std::function<int()>& localYear);

using LocalYearClock = std::function<int()>;
using JpegEncoder = std::function<std::optional<std::vector<std::uint8_t>>(const Raster&, double quality)>;

// JPEG quality of template renderings.
inline constexpr double templateQuality = 0.95;

class TemplateCache {
public:
    explicit TemplateCache(LocalYearClock localYear = {}, JpegEncoder encode = {});

    // From the cache when the key is there; else drawn, encoded, stored and returned. Throws
    // std::runtime_error("toBlob failed") when the encoder yields nothing (nothing is stored then),
    // and std::logic_error when a copyright page is drawn without a clock.
    ImageRef render(std::string_view kind, const Book& book, int count);

    void setLocalYearClock(LocalYearClock localYear);
    std::size_t size() const;

private:
    LocalYearClock localYear_;
    JpegEncoder encode_;
    mutable std::mutex lock_;  // guards the map only; drawing runs outside it
    std::unordered_map<std::string, ImageRef> entries_;
};

// The cache of the whole run.
TemplateCache& templateCache();
void setLocalYearClock(LocalYearClock localYear);
ImageRef renderTemplate(std::string_view kind, const Book& book, int count);

}  // namespace pelmora
