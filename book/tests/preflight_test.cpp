// The preflight rules: their texts and order, and the image sizes each trim needs.
#include <gtest/gtest.h>

#include <ostream>

#include "book/preflight.h"

namespace pelmora {

// Declared in pelmora rather than the unnamed namespace, so argument-dependent lookup finds it and
// gtest prints a failing Check as "level: text".
std::ostream& operator<<(std::ostream& os, const Check& c) { return os << checkLevelName(c.level) << ": " << c.text; }

namespace {

ImageRef asset(int pxW, int pxH) {
    auto a = std::make_shared<ImageAsset>();
    // The id is built from the sizes, so two assets of equal size share an id.
    a->id = "a" + std::to_string(pxW) + "x" + std::to_string(pxH);
    a->mime = "image/jpeg";
    a->pxW = pxW;
    a->pxH = pxH;
    return a;
}

Page imagePage(ImageRef image) {
    return Page{.id = "i", .kind = "image", .name = "art.png", .path = "/art.png", .image = std::move(image)};
}

std::vector<Page> templates(int n) {
    return std::vector<Page>(static_cast<std::size_t>(n),
                             Page{.id = "t", .kind = "template", .name = "Blank", .templateKind = "blank"});
}

// `pages` image pages of one asset, then template pages up to `total` Pages.
std::vector<Page> images(ImageRef image, int pages, int total) {
    // Every image page is a copy of one page holding the same asset pointer, so the rows count
    // duplicates of a single image.
    std::vector<Page> out(static_cast<std::size_t>(pages), imagePage(std::move(image)));
    for (Page& p : templates(total - pages)) out.push_back(p);
    return out;
}

Check error(std::string text) { return {CheckLevel::error, std::move(text)}; }
Check warn(std::string text) { return {CheckLevel::warn, std::move(text)}; }

// Check texts are compared whole, so these builders must match preflight's wording character for
// character, dashes and multiplication sign included.
const std::string noTitle = "No title set \u2014 the PDF metadata and cover will be blank.";
std::string odd(int n) { return std::to_string(n) + " pages is odd \u2014 KDP will add a blank page at the end."; }
std::string tooFew(int n) { return "KDP needs at least 24 pages \u2014 you have " + std::to_string(n) + "."; }
std::string tooMany(int limit, int n) {
    return "KDP allows at most " + std::to_string(limit) + " pages for this paper/ink \u2014 you have " +
           std::to_string(n) + ".";
}
const std::string letterLabel = "8.5 \u00d7 11\" (US Letter)";

struct Case {
    const char* what;
    Book book;
    std::vector<Check> want;
};

TEST(Preflight, RulesTextsAndOrder) {
    const ImageRef exact = asset(2550, 3300);  // 300 DPI and the proportion of 8.5 × 11
    const ImageRef square = asset(1000, 1000);
    // Errors come before warnings, and image warnings keep a fixed order: resolution, proportion,
    // margins. At 24 pages without bleed the safe area is 7.875 × 10.5, and an 8.5 × 11 image
    // scales by min(7.875 / 8.5, 10.5 / 11) ≈ 0.926, shown as 93%; at 152 pages the 0.5 gutter
    // gives 7.75 / 8.5 ≈ 0.91. On A4 the safe area is 8.27 − 0.625 by 11.69 − 0.5, printed as
    // 7.645 × 11.190. With bleed no margin warning appears.
    const Case rows[] = {
        {"empty book, empty title", Book{}, {error("The book has no pages yet."), warn(noTitle)}},
        {"one printed page", Book{.title = "T", .pages = templates(1)}, {error(tooFew(1)), warn(odd(1))}},
        {"23 printed pages", Book{.title = "T", .pages = templates(23)}, {error(tooFew(23)), warn(odd(23))}},
        {"24 printed pages", Book{.title = "T", .pages = templates(24)}, {}},
        {"12 images with a blank after each",
         Book{.title = "T", .bleed = true, .blankAfterEach = true, .pages = images(exact, 12, 12)},
         {}},
        {"12 images without blanks",
         Book{.title = "T", .bleed = true, .pages = images(exact, 12, 12)},
         {error(tooFew(12))}},
        {"829 on white, bw", Book{.title = "T", .pages = templates(829)}, {error(tooMany(828, 829)), warn(odd(829))}},
        {"828 on white, bw", Book{.title = "T", .pages = templates(828)}, {}},
        {"777 on cream, bw",
         Book{.title = "T", .paper = "cream", .pages = templates(777)},
         {error(tooMany(776, 777)), warn(odd(777))}},
        {"601 standard colour on white",
         Book{.title = "T", .ink = "color-standard", .pages = templates(601)},
         {error(tooMany(600, 601)), warn(odd(601))}},
        {"601 premium colour on cream",
         Book{.title = "T", .paper = "cream", .ink = "color-premium", .pages = templates(601)},
         {error(tooMany(600, 601)), warn(odd(601))}},
        {"margin warning, worked",
         Book{.title = "T", .pages = images(exact, 1, 24)},
         {warn("1 image is drawn at 93% to keep KDP's 0.375\" inside and 0.25\" outside margins at 24 pages. "
               "Draw at 7.875 \u00d7 10.500\" to use the full page.")}},
        {"margin warning, wider gutter",
         Book{.title = "T", .pages = images(exact, 1, 152)},
         {warn("1 image is drawn at 91% to keep KDP's 0.5\" inside and 0.25\" outside margins at 152 pages. "
               "Draw at 7.750 \u00d7 10.500\" to use the full page.")}},
        {"margin warning, a4 safe width",
         Book{.title = "T", .trim = "a4", .pages = images(asset(2481, 3507), 1, 24)},
         {warn("1 image is drawn at 92% to keep KDP's 0.375\" inside and 0.25\" outside margins at 24 pages. "
               "Draw at 7.645 \u00d7 11.190\" to use the full page.")}},
        {"same book with bleed", Book{.title = "T", .bleed = true, .pages = images(exact, 1, 24)}, {}},
        {"figure exactly 270", Book{.title = "T", .bleed = true, .pages = images(asset(2295, 2970), 1, 24)}, {}},
        {"figure just below 270",
         Book{.title = "T", .bleed = true, .pages = images(asset(2294, 2970), 1, 24)},
         {warn("1 image is below 300 DPI at this trim size \u2014 may print soft.")}},
        {"one off-proportion image",
         Book{.title = "T", .bleed = true, .pages = images(asset(3300, 3300), 1, 24)},
         {warn("1 image doesn't match the " + letterLabel +
               " proportion \u2014 will be centred, leaving white space on two sides.")}},
        {"an image and two duplicates count three times",
         Book{.title = "T", .pages = images(square, 3, 24)},
         {warn("3 images are below 300 DPI at this trim size \u2014 may print soft."),
          warn("3 images don't match the " + letterLabel +
               " proportion \u2014 will be centred, leaving white space on two sides."),
          warn("3 images are drawn at 93% to keep KDP's 0.375\" inside and 0.25\" outside margins at 24 pages. "
               "Draw at 7.875 \u00d7 10.500\" to use the full page.")}},
        {"unknown trim is measured as the first row",
         Book{.title = "T", .trim = "A4", .bleed = true, .pages = images(square, 1, 24)},
         {warn("1 image is below 300 DPI at this trim size \u2014 may print soft."),
          warn("1 image doesn't match the " + letterLabel +
               " proportion \u2014 will be centred, leaving white space on two sides.")}},
        {"image page without an asset is passed over", Book{.title = "T", .pages = images(nullptr, 1, 24)}, {}},
        {"image page without an asset still prints",
         Book{.title = "T", .blankAfterEach = true, .pages = images(nullptr, 1, 22)},
         {error(tooFew(23)), warn(odd(23))}},
        {"title of blanks of every kind",
         Book{.title = " \t\v\f\n\r\u00a0\ufeff\u1680\u2000\u200a\u202f\u205f\u3000\u2028\u2029",
              .pages = templates(24)},
         {warn(noTitle)}},
        {"title with a letter inside blanks", Book{.title = "  x  ", .pages = templates(24)}, {}},
        {"next line is not white space", Book{.title = "\u0085", .pages = templates(24)}, {}},
        {"zero width space is not white space", Book{.title = "\u200b", .pages = templates(24)}, {}},
        {"mongolian vowel separator is not white space", Book{.title = "\u180e", .pages = templates(24)}, {}},
    };
    // The resolution warning starts below 270 pixels per inch of trim: 2295 / 8.5 = 270 passes,
    // 2294 / 8.5 ≈ 269.9 warns. An image page without an asset skips the image checks but still
    // prints: it and its blank plus 21 templates make 23. A title counts as empty when every
    // character is one of the listed blanks; U+0085, U+200B and U+180E are not among them.
    for (const Case& c : rows) EXPECT_EQ(preflight(c.book), c.want) << c.what;
}

// For every trim a full-page 300 DPI image must raise exactly one check, the shrink warning, since
// without bleed the safe area is narrower than the trim.
TEST(Preflight, WithoutBleedEveryTrimShrinksAFullPageImage) {
    for (const TrimSize& trim : trimSizes()) {
        // Adding 0.5 before truncating rounds the positive pixel size to the nearest whole number,
        // e.g. 8.27 × 300 gives 2481.
        const ImageRef art = asset(static_cast<int>(trim.w * 300 + 0.5), static_cast<int>(trim.h * 300 + 0.5));
        const Book book{.title = "T", .trim = std::string(trim.id), .pages = images(art, 1, 24)};
        const auto checks = preflight(book);
        ASSERT_EQ(checks.size(), 1u) << trim.id;
        EXPECT_EQ(checks[0].text.rfind("1 image is drawn at ", 0), 0u) << trim.id << ": " << checks[0].text;
    }
}

}  // namespace
}  // namespace pelmora
