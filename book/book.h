// The records the whole program works on: Book, Page, Cover and ImageAsset, the trim-size table,
// the print constants, and page ids.
//
// Everything here is plain data. A Book is a value: a change builds a new Book from the old one.
// ImageAssets are shared, immutable references, so a duplicated page and its original hold one asset.
//
// Enumerated values (PageKind, Paper, Ink, TemplateKind, trim ids) are kept as the strings they are
// stored as: a project file may carry values the editor never offers, and those must survive a
// round trip unchanged while the print rules treat them by their fallbacks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pelmora {

// JSON with the member order of the text it was read from.
using Json = nlohmann::ordered_json;

// Artwork ready for display and embedding. `bytes` holds the encoded image; it is empty where only
// the description crossed a boundary (the page's main thread knows assets by id alone).
struct ImageAsset {
    std::string id;    // identity across the page boundary: the same id is the same asset
    std::string mime;  // "image/jpeg" for everything the program makes; builders accept "image/png"
    int pxW = 0;
    int pxH = 0;
    std::string url;  // display handle in the page's views
    std::vector<std::uint8_t> bytes;
};
using ImageRef = std::shared_ptr<const ImageAsset>;

namespace page_kind {
inline constexpr std::string_view image = "image";
inline constexpr std::string_view templ = "template";
}  // namespace page_kind

struct Page {
    std::string id;
    std::string kind;  // "image" or "template"; other stored values are kept as they are
    std::string name;
    std::optional<std::string> path;          // image pages
    ImageRef image;                           // image pages, memory only
    std::optional<std::string> templateKind;  // template pages; stored as `template`
    // Other members of a page read from a project file; null while there are none, so that the
    // pages of a long book allocate nothing for them.
    Json extra;

    bool isImage() const { return kind == page_kind::image; }
};

struct Cover {
    std::string spineColor = "#1f2937";
    std::string spineText;
    std::string spineTextColor = "#ffffff";
    ImageRef front;
    ImageRef back;
    std::optional<std::string> frontPath;
    std::optional<std::string> backPath;
    Json extra = Json::object();  // other cover members of an opened project file, in file order
    // Members stand in the order they first entered the cover: the first three, then the file's
    // other members, the paths among them where the file had them, and a path the user picks later
    // at the end. A place counts the members of `extra` before it (values past the end mean the
    // end); backFirst orders two paths at one place.
    std::size_t frontAt = endOfCover;
    std::size_t backAt = endOfCover;
    bool backFirst = false;

    static constexpr std::size_t endOfCover = static_cast<std::size_t>(-1);
};

struct Book {
    std::string title;
    std::string subtitle;
    std::string author;
    std::string trim = "8.5x11";
    bool bleed = false;
    std::string paper = "white";
    std::string ink = "bw";
    bool blankAfterEach = false;
    std::vector<Page> pages;
    Cover cover;
    Json extra = Json::object();  // other top-level members of an opened project file (`version` too)
};

struct TrimSize {
    std::string_view id;
    std::string_view label;
    double w;  // inches
    double h;
};

// One filter of an open or save dialog: the label it shows and the extensions, without the dot.
struct FileFilter {
    std::string_view name;
    std::span<const std::string_view> extensions;
};

// One value of an enumerated Book field as the editor lists it: the stored value and its label.
struct ListOption {
    std::string_view id;
    std::string_view label;
};

// The papers and inks, in the order the editor lists them.
std::span<const ListOption> paperOptions();
std::span<const ListOption> inkOptions();

// Print constants.
inline constexpr double bleedSize = 0.125;                 // inch beyond the trim on each bleeding edge
inline constexpr int printDpi = 300;                       // pixels per inch of rendered art and resampling
inline constexpr double lowDpiThreshold = 0.9 * printDpi;  // 270: the resolution check warns below
inline constexpr int minPageCount = 24;                    // fewest printed pages of a book
inline constexpr int minSpineTextPages = 79;               // fewest printed pages that carry spine text
inline constexpr double spineTextInset = 0.0625;           // inch kept clear on each side of the spine text

// The fixed table of trim sizes, in the order the editor lists them. The first row is the default
// and the fallback.
std::span<const TrimSize> trimSizes();

// The row whose id equals book.trim exactly (case included), otherwise the first row.
const TrimSize& trimSizeOf(const Book& book);

// A Book with the defaults: no pages, a cover without images.
Book newBook();

// Page ids: the clock's milliseconds in base 36, "-", and a counter in base 36.
class PageIdGenerator {
public:
    std::string next(std::int64_t nowMillis);

private:
    std::uint64_t counter_ = 0;
};

// The process-wide generator: one counter per run, never reset.
std::string newPageId(std::int64_t nowMillis);

std::string toBase36(std::uint64_t value);

}  // namespace pelmora
