// The preflight checks of a Book against KDP's rules, each with its exact text, in the order the
// user reads them.
#include "book/preflight.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "book/geometry.h"
#include "book/number_text.h"
#include "book/text.h"

namespace pelmora {
namespace {

// The error tolerated between an image's proportion and the trim's, as a share of the trim's.
constexpr double proportionTolerance = 0.03;
// An image drawn in the safe area at less than this share of its size in the trim is "shrunk".
constexpr double marginFitThreshold = 0.98;

std::string count(std::size_t n) { return std::to_string(n); }

// " image is" / " images are"; " image doesn't" / " images don't".
std::string images(std::size_t n, std::string_view one, std::string_view many) {
    // For example, images(1, " is", "s are") gives " image is", and any other count gives " images
    // are".
    return std::string(" image") + std::string(n == 1 ? one : many);
}

double fitScale(double boxW, double boxH, const ImageAsset& image) {
    // This is the scale, in inches per pixel, that fits the whole image inside the box without
    // changing its proportion: the smaller of the two axis ratios.
    return std::min(boxW / image.pxW, boxH / image.pxH);
}

}  // namespace

std::string_view checkLevelName(CheckLevel level) { return level == CheckLevel::error ? "error" : "warn"; }

bool isBlankTitle(std::string_view title) {
    bool blank = true;
    // Every code point must be white space, so an empty title counts as blank too.
    forEachCodepoint(title, [&](char32_t cp) { blank = blank && isWhiteSpace(cp); });
    return blank;
}

std::vector<Check> preflight(const Book& book) {
    std::vector<Check> checks;
    const auto error = [&](std::string text) { checks.push_back({CheckLevel::error, std::move(text)}); };
    const auto warn = [&](std::string text) { checks.push_back({CheckLevel::warn, std::move(text)}); };

    // The count includes inserted blanks, so blankAfterEach changes every page-count check below.
    const int pages = printPageCount(book);
    const auto n = static_cast<std::size_t>(pages);
    // With no pages at all, only the "no pages" message is given, not the minimum-count one.
    if (pages == 0)
        error("The book has no pages yet.");
    else if (pages < minPageCount)
        error("KDP needs at least " + count(minPageCount) + " pages \u2014 you have " + count(n) + ".");

    const int limit = maxPageCount(book.paper, book.ink);
    if (pages > limit)
        error("KDP allows at most " + count(static_cast<std::size_t>(limit)) +
              " pages for this paper/ink \u2014 you have " + count(n) + ".");

    if (pages % 2 != 0) warn(count(n) + " pages is odd \u2014 KDP will add a blank page at the end.");

    const TrimSize& trim = trimSizeOf(book);
    std::vector<const ImageAsset*> art;
    // Image pages without an asset are left out of the resolution, proportion and shrink checks.
    for (const Page& page : book.pages)
        if (page.isImage() && page.image) art.push_back(page.image.get());

    const double trimProportion = trim.w / trim.h;
    std::size_t low = 0, off = 0;
    for (const ImageAsset* image : art) {
        const double pxW = image->pxW, pxH = image->pxH;
        // Pixels per inch on the axis that gives fewer, compared with lowDpiThreshold. For
        // example, 1800 × 2700 on a 6 × 9 trim gives 300 on both axes.
        if (std::min(pxW / trim.w, pxH / trim.h) < lowDpiThreshold) ++low;
        // This is the relative difference of the proportions. A square image on a 6 × 9 trim
        // differs by (1 − 0.667) / 0.667 = 50%, far past 3%.
        if (std::abs(pxW / pxH - trimProportion) / trimProportion > proportionTolerance) ++off;
    }
    if (low > 0)
        warn(count(low) + images(low, " is", "s are") + " below 300 DPI at this trim size \u2014 may print soft.");
    if (off > 0)
        warn(count(off) + images(off, " doesn't", "s don't") + " match the " + std::string(trim.label) +
             " proportion \u2014 will be centred, leaving white space on two sides.");

    if (!book.bleed) {
        // A right-hand page is enough here: a left-hand page's safe area only swaps the gutter and
        // outside margin, so it has the same width and height.
        const Rect safe = safeArea(book, pages, PageSide::right);
        std::size_t shrunk = 0;
        double smallest = 1;
        for (const ImageAsset* image : art) {
            const double inSafe = fitScale(safe.w, safe.h, *image);
            const double inTrim = fitScale(trim.w, trim.h, *image);
            // Example with a 6 × 9 trim and 100 pages: the safe area is 5.375 × 8.5. An 1800 ×
            // 2700 image scales by 0.002986 there and by 0.003333 in the trim. The ratio is 0.896,
            // below 0.98, so the image counts as shrunk.
            if (inSafe < marginFitThreshold * inTrim) {
                ++shrunk;
                smallest = std::min(smallest, inSafe / inTrim);
            }
        }
        if (shrunk > 0)
            warn(count(shrunk) + images(shrunk, " is", "s are") + " drawn at " +
                 shortestNumberText(roundHalfUp(smallest * 100)) + "% to keep KDP's " +
                 shortestNumberText(gutterFor(pages)) + "\" inside and " + shortestNumberText(outsideMargin(false)) +
                 "\" outside margins at " + count(n) + " pages. Draw at " + fixedHalfUp(safe.w, 3) + " \u00d7 " +
                 fixedHalfUp(safe.h, 3) + "\" to use the full page.");
    }

    if (isBlankTitle(book.title)) warn("No title set \u2014 the PDF metadata and cover will be blank.");
    return checks;
}

}  // namespace pelmora
