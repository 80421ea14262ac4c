// The Book to and from the JSON value the page sees, asset descriptions checked on the way in.
#include "book/book_json.h"

#include <algorithm>
#include <stdexcept>

namespace pelmora {
namespace {

// What differs between the boundary form and a parsed project file. A file stores paths, never
// assets: its `image`, `front` and `back` members are not the Book's assets and are dropped.
struct Reading {
    std::string_view source;  // names the input in error messages
    // False for project files: asset() then drops `image`, `front` and `back` whatever their
    // values are.
    bool assetsStored;
    // An empty resolver makes asset() fall back to assetFromJson.
    const AssetResolver* resolveAsset;

    // A member is named by where it stands ("pages[2]", "cover", or nothing at the top) and its key;
    // the name is put together only for the message.
    [[noreturn]] void wrongType(std::string_view at, std::string_view key, std::string_view type) const {
        // With at "pages[2]", key "name" and type "a string", the message is "book: pages[2].name
        // must be a string"; with at empty it is just the key.
        std::string member(at);
        if (!at.empty() && !key.empty()) member += ".";
        member += key;
        throw std::invalid_argument(std::string(source) + ": " + member + " must be " + std::string(type));
    }

    std::string string(const Json& value, std::string_view at, std::string_view key) const {
        // null is not a string either, so a null member throws rather than reading as empty.
        if (!value.is_string()) wrongType(at, key, "a string");
        return value.get<std::string>();
    }

    bool boolean(const Json& value, std::string_view key) const {
        if (!value.is_boolean()) wrongType("", key, "a boolean");
        return value.get<bool>();
    }

    ImageRef asset(const Json& description, std::string_view at, std::string_view key) const {
        // The return comes before any type check, so a project file's asset member is dropped even
        // when it is not an object.
        if (!assetsStored || description.is_null()) return nullptr;
        if (!description.is_object()) wrongType(at, key, "an object");
        // The resolver wins when it is non-empty. Otherwise the description alone makes a new
        // asset, whose bytes stay empty.
        return *resolveAsset ? (*resolveAsset)(description) : assetFromJson(description);
    }

    Page page(const Json& json, std::size_t index) const {
        const std::string at = "pages[" + std::to_string(index) + "]";
        if (!json.is_object()) wrongType(at, "", "an object");
        Page page;
        // Members are read in input order. Unknown ones go into `extra`, which keeps that order
        // because Json is ordered.
        for (const auto& [key, value] : json.items()) {
            if (key == "id")
                page.id = string(value, at, key);
            else if (key == "kind")
                page.kind = string(value, at, key);
            else if (key == "name")
                page.name = string(value, at, key);
            else if (key == "path")
                page.path = string(value, at, key);
            else if (key == "image")
                page.image = asset(value, at, key);
            else if (key == "template")
                page.templateKind = string(value, at, key);
            else
                page.extra[key] = value;
        }
        return page;
    }

    Cover cover(const Json& json) const {
        if (!json.is_object()) wrongType("", "cover", "an object");
        Cover cover;
        for (const auto& [key, value] : json.items()) {
            if (key == "spineColor")
                cover.spineColor = string(value, "cover", key);
            else if (key == "spineText")
                cover.spineText = string(value, "cover", key);
            else if (key == "spineTextColor")
                cover.spineTextColor = string(value, "cover", key);
            else if (key == "front")
                cover.front = asset(value, "cover", key);
            else if (key == "back")
                cover.back = asset(value, "cover", key);
            else if (key == "frontPath") {
                cover.frontPath = string(value, "cover", key);
                // Records how many unknown members came before, so coverToJson can put the path
                // back there: {"a":1,"frontPath":"x","b":2} gives frontAt 1.
                cover.frontAt = cover.extra.size();
            } else if (key == "backPath") {
                cover.backPath = string(value, "cover", key);
                cover.backAt = cover.extra.size();
                // Back comes first only when no frontPath has been read yet. This keeps the file's
                // order when both paths land at the same place.
                cover.backFirst = !cover.frontPath;
            } else {
                cover.extra[key] = value;
            }
        }
        return cover;
    }

    Book book(const Json& json) const {
        if (!json.is_object()) wrongType("", "the top-level value", "an object");
        // Starting from newBook means absent members keep their defaults (trim "8.5x11", paper
        // "white", ink "bw").
        Book book = newBook();
        for (const auto& [key, value] : json.items()) {
            if (key == "title")
                book.title = string(value, "", key);
            else if (key == "subtitle")
                book.subtitle = string(value, "", key);
            else if (key == "author")
                book.author = string(value, "", key);
            else if (key == "trim")
                book.trim = string(value, "", key);
            else if (key == "bleed")
                book.bleed = boolean(value, key);
            else if (key == "paper")
                book.paper = string(value, "", key);
            else if (key == "ink")
                book.ink = string(value, "", key);
            else if (key == "blankAfterEach")
                book.blankAfterEach = boolean(value, key);
            else if (key == "pages") {
                // null reads as no pages, like an absent member
                if (value.is_null()) continue;
                if (!value.is_array()) wrongType("", key, "an array");
                book.pages.reserve(value.size());
                // Each page gets its index for error messages; one bad page throws and the whole
                // read fails.
                for (std::size_t i = 0; i < value.size(); ++i) book.pages.push_back(page(value[i], i));
            } else if (key == "cover") {
                // null reads as the default Cover, spine colours included.
                book.cover = value.is_null() ? Cover{} : cover(value);
            } else {
                book.extra[key] = value;
            }
        }
        return book;
    }
};

Json pageToJson(const Page& page, const DisplayHandleOf& handleOf) {
    // Known members are written in a fixed order with the unknown ones after them, so a page's
    // file order is not reproduced the way the cover's is.
    Json out = Json::object();
    out["id"] = page.id;
    out["kind"] = page.kind;
    out["name"] = page.name;
    if (page.path) out["path"] = *page.path;
    if (page.image) out["image"] = assetToJson(*page.image, handleOf);
    if (page.templateKind) out["template"] = *page.templateKind;
    for (const auto& [key, value] : page.extra.items()) out[key] = value;
    return out;
}

Json coverToJson(const Cover& cover, const DisplayHandleOf& handleOf) {
    Json out = Json::object();
    out["spineColor"] = cover.spineColor;
    out["spineText"] = cover.spineText;
    out["spineTextColor"] = cover.spineTextColor;
    const auto front = [&] {
        if (cover.front) out["front"] = assetToJson(*cover.front, handleOf);
        if (cover.frontPath) out["frontPath"] = *cover.frontPath;
    };
    const auto back = [&] {
        if (cover.back) out["back"] = assetToJson(*cover.back, handleOf);
        if (cover.backPath) out["backPath"] = *cover.backPath;
    };
    // Clamping sends endOfCover, and any other place past the end, to just after the last unknown
    // member.
    const std::size_t frontAt = std::min(cover.frontAt, cover.extra.size());
    const std::size_t backAt = std::min(cover.backAt, cover.extra.size());
    // Emits the sides recorded at `place`, each with its asset then its path; when both sides
    // share the place, backFirst decides which comes first.
    const auto sidesAt = [&](std::size_t place) {
        const bool f = frontAt == place, b = backAt == place;
        if (b && (cover.backFirst || !f)) back();
        if (f) front();
        if (b && f && !cover.backFirst) back();
    };
    std::size_t place = 0;
    for (const auto& [key, value] : cover.extra.items()) {
        // Called before writing member k, so place k means "after k unknown members". With extra
        // {a,b}, frontAt 1 and back at the end, the output is the spine, a, front, b, back.
        sidesAt(place++);
        out[key] = value;
    }
    // Catches every place equal to extra.size(), the clamped end included.
    sidesAt(place);
    return out;
}

}  // namespace

Json assetToJson(const ImageAsset& asset, const DisplayHandleOf& handleOf) {
    // The bytes are never written; url comes from handleOf when one is given, otherwise from the
    // stored url.
    return Json{{"id", asset.id},
                {"mime", asset.mime},
                {"pxW", asset.pxW},
                {"pxH", asset.pxH},
                {"url", handleOf ? handleOf(asset) : asset.url}};
}

ImageRef assetFromJson(const Json& d) {
    // Used only for its type checks and its messages, which name the input "book".
    const Reading reading{"book", true, nullptr};
    auto asset = std::make_shared<ImageAsset>();
    if (d.contains("id")) asset->id = reading.string(d["id"], "asset", "id");
    if (d.contains("mime")) asset->mime = reading.string(d["mime"], "asset", "mime");
    // A pixel size outside what an int holds (or a fraction) is no picture this program made.
    auto pixels = [&](const char* member) {
        const Json& v = d[member];
        const double x = v.is_number() ? v.get<double>() : -1;
        // A non-number gives -1 and fails. NaN fails every comparison. Because && stops at the
        // first false, the cast runs only on values inside int's range. 640 passes; 640.5, -3 and
        // 3e9 throw.
        if (!(x >= 0 && x <= 2147483647.0 && x == static_cast<double>(static_cast<long long>(x))))
            reading.wrongType("asset", member, "a whole number of pixels");
        return static_cast<int>(x);
    };
    if (d.contains("pxW")) asset->pxW = pixels("pxW");
    if (d.contains("pxH")) asset->pxH = pixels("pxH");
    // A url that is not a string is skipped without an error, unlike id and mime.
    if (d.contains("url") && d["url"].is_string()) asset->url = d["url"].get<std::string>();
    return asset;
}

// Fixed members come first and unknown members last. `pages` and `cover` are always written, even
// when there are no pages.
Json bookToJson(const Book& book, const DisplayHandleOf& handleOf) {
    Json out = Json::object();
    out["title"] = book.title;
    out["subtitle"] = book.subtitle;
    out["author"] = book.author;
    out["trim"] = book.trim;
    out["bleed"] = book.bleed;
    out["paper"] = book.paper;
    out["ink"] = book.ink;
    out["blankAfterEach"] = book.blankAfterEach;
    Json pages = Json::array();
    for (const Page& page : book.pages) pages.push_back(pageToJson(page, handleOf));
    out["pages"] = std::move(pages);
    out["cover"] = coverToJson(book.cover, handleOf);
    for (const auto& [key, value] : book.extra.items()) out[key] = value;
    return out;
}

Book bookFromJson(const Json& json, const AssetResolver& resolveAsset) {
    // The resolver is held by pointer and used only during this call.
    return Reading{"book", true, &resolveAsset}.book(json);
}

Book bookFromStoredJson(const Json& json) {
    // Never called, because assetsStored is false and asset() returns before using it.
    static const AssetResolver none;
    return Reading{"project file", false, &none}.book(json);
}

}  // namespace pelmora
