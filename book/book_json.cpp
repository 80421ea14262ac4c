#include "book/book_json.h"

#include <stdexcept>

namespace pelmora {
namespace {

[[noreturn]] void wrongType(std::string_view member, std::string_view type) {
    throw std::invalid_argument("book: " + std::string(member) + " must be " + std::string(type));
}

std::string stringMember(const Json& value, std::string_view member) {
    if (!value.is_string()) wrongType(member, "a string");
    return value.get<std::string>();
}

bool boolMember(const Json& value, std::string_view member) {
    if (!value.is_boolean()) wrongType(member, "a boolean");
    return value.get<bool>();
}

ImageRef resolve(const Json& description, const AssetResolver& resolveAsset, std::string_view member) {
    if (description.is_null()) return nullptr;
    if (!description.is_object()) wrongType(member, "an object");
    return resolveAsset ? resolveAsset(description) : assetFromJson(description);
}

Json pageToJson(const Page& page) {
    Json out = Json::object();
    out["id"] = page.id;
    out["kind"] = page.kind;
    out["name"] = page.name;
    if (page.path) out["path"] = *page.path;
    if (page.image) out["image"] = assetToJson(*page.image);
    if (page.templateKind) out["template"] = *page.templateKind;
    for (const auto& [key, value] : page.extra.items()) out[key] = value;
    return out;
}

Page pageFromJson(const Json& json, const AssetResolver& resolveAsset) {
    if (!json.is_object()) wrongType("pages[]", "an object");
    Page page;
    for (const auto& [key, value] : json.items()) {
        if (key == "id") page.id = stringMember(value, "page id");
        else if (key == "kind") page.kind = stringMember(value, "page kind");
        else if (key == "name") page.name = stringMember(value, "page name");
        else if (key == "path") page.path = stringMember(value, "page path");
        else if (key == "image") page.image = resolve(value, resolveAsset, "page image");
        else if (key == "template") page.templateKind = stringMember(value, "page template");
        else page.extra[key] = value;
    }
    return page;
}

Json coverToJson(const Cover& cover) {
    Json out = Json::object();
    out["spineColor"] = cover.spineColor;
    out["spineText"] = cover.spineText;
    out["spineTextColor"] = cover.spineTextColor;
    auto side = [&](const ImageRef& image, const std::optional<std::string>& path, const char* imageKey,
                    const char* pathKey) {
        if (image) out[imageKey] = assetToJson(*image);
        if (path) out[pathKey] = *path;
    };
    if (cover.backFirst) {
        side(cover.back, cover.backPath, "back", "backPath");
        side(cover.front, cover.frontPath, "front", "frontPath");
    } else {
        side(cover.front, cover.frontPath, "front", "frontPath");
        side(cover.back, cover.backPath, "back", "backPath");
    }
    for (const auto& [key, value] : cover.extra.items()) out[key] = value;
    return out;
}

Cover coverFromJson(const Json& json, const AssetResolver& resolveAsset) {
    if (!json.is_object()) wrongType("cover", "an object");
    Cover cover;
    bool seenFront = false;
    for (const auto& [key, value] : json.items()) {
        if (key == "spineColor") cover.spineColor = stringMember(value, "cover spineColor");
        else if (key == "spineText") cover.spineText = stringMember(value, "cover spineText");
        else if (key == "spineTextColor") cover.spineTextColor = stringMember(value, "cover spineTextColor");
        else if (key == "front" || key == "frontPath") {
            seenFront = true;
            if (key == "front") cover.front = resolve(value, resolveAsset, "cover front");
            else cover.frontPath = stringMember(value, "cover frontPath");
        } else if (key == "back" || key == "backPath") {
            if (!seenFront) cover.backFirst = true;
            if (key == "back") cover.back = resolve(value, resolveAsset, "cover back");
            else cover.backPath = stringMember(value, "cover backPath");
        } else {
            cover.extra[key] = value;
        }
    }
    return cover;
}

}  // namespace

Json assetToJson(const ImageAsset& asset) {
    return Json{{"id", asset.id}, {"mime", asset.mime}, {"pxW", asset.pxW}, {"pxH", asset.pxH}, {"url", asset.url}};
}

ImageRef assetFromJson(const Json& d) {
    auto asset = std::make_shared<ImageAsset>();
    if (d.contains("id")) asset->id = stringMember(d["id"], "asset id");
    if (d.contains("mime")) asset->mime = stringMember(d["mime"], "asset mime");
    if (d.contains("pxW")) {
        if (!d["pxW"].is_number()) wrongType("asset pxW", "a number");
        asset->pxW = d["pxW"].get<int>();
    }
    if (d.contains("pxH")) {
        if (!d["pxH"].is_number()) wrongType("asset pxH", "a number");
        asset->pxH = d["pxH"].get<int>();
    }
    if (d.contains("url") && d["url"].is_string()) asset->url = d["url"].get<std::string>();
    return asset;
}

Json bookToJson(const Book& book) {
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
    for (const Page& page : book.pages) pages.push_back(pageToJson(page));
    out["pages"] = std::move(pages);
    out["cover"] = coverToJson(book.cover);
    for (const auto& [key, value] : book.extra.items()) out[key] = value;
    return out;
}

Book bookFromJson(const Json& json, const AssetResolver& resolveAsset) {
    if (!json.is_object()) wrongType("the book", "an object");
    Book book = newBook();
    for (const auto& [key, value] : json.items()) {
        if (key == "title") book.title = stringMember(value, key);
        else if (key == "subtitle") book.subtitle = stringMember(value, key);
        else if (key == "author") book.author = stringMember(value, key);
        else if (key == "trim") book.trim = stringMember(value, key);
        else if (key == "bleed") book.bleed = boolMember(value, key);
        else if (key == "paper") book.paper = stringMember(value, key);
        else if (key == "ink") book.ink = stringMember(value, key);
        else if (key == "blankAfterEach") book.blankAfterEach = boolMember(value, key);
        else if (key == "pages") {
            if (!value.is_array()) wrongType(key, "an array");
            book.pages.reserve(value.size());
            for (const Json& page : value) book.pages.push_back(pageFromJson(page, resolveAsset));
        } else if (key == "cover") {
            book.cover = coverFromJson(value, resolveAsset);
        } else {
            book.extra[key] = value;
        }
    }
    return book;
}

}  // namespace pelmora
