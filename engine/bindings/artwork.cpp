// Page artwork for the page: template pages, image import and resampling, under the page's names.
// Assets come back as descriptions {id, mime, pxW, pxH, url}; their bytes go into this instance's
// asset store, and assetBytes hands them out once so the page can make its display handle.
#include <emscripten/bind.h>

#include "artwork/image_import.h"
#include "artwork/templates.h"
#include "engine/bindings/asset_store.h"
#include "engine/bindings/convert.h"
#include "engine/bindings/display_copy.h"

namespace pelmora::engine {
namespace {

// Stores the asset and describes it, with its own display handle unless another is given.
val stored(const ImageRef& asset, const std::string* url = nullptr) {
    assetStore().put(asset);
    val out = val::object();
    out.set("id", asset->id);
    out.set("mime", asset->mime);
    out.set("pxW", asset->pxW);
    out.set("pxH", asset->pxH);
    out.set("url", url ? *url : asset->url);
    return out;
}

// The asset an argument names: a description (or an id) resolved through the store.
ImageRef assetOf(const val& asset) {
    if (asset.isString()) {
        Json description = Json::object();
        description["id"] = asset.as<std::string>();
        return resolveAsset(description);
    }
    return resolveAsset(jsonFromVal(asset));
}

val jsRenderTemplate(std::string kind, val book, int count) {
    return guarded([&] { return stored(renderTemplate(kind, bookFromVal(book), count)); });
}

// The rendering with what the page shows it by: {asset, bytes (for its display handle), copy (its
// small copy for the grid cells, from the bytes just encoded)}, so that a new template page shows
// without a further call here or on another worker, which an export may keep busy.
val jsRenderTemplateWithCopy(std::string kind, val book, int count, int longest) {
    return guarded([&] {
        const ImageRef asset = renderTemplate(kind, bookFromVal(book), count);
        val out = val::object();
        out.set("asset", stored(asset));
        out.set("bytes", bytesToJs(asset->bytes));
        out.set("copy", displayCopyOf(asset->bytes, longest));
        return out;
    });
}

std::string jsTemplateCacheKey(std::string kind, val book, int count) {
    return guarded([&] { return templateCacheKey(kind, bookFromVal(book), count); });
}

bool jsIsJpegName(std::string path) { return isJpegName(path); }

val jsImportImageBytes(std::string path, val bytes) {
    return guarded([&] { return stored(importImageBytes(path, bytesFromJs(bytes))); });
}

// The bytes themselves once they pass, so that a worker checking them hands them straight back;
// a JPEG with slack answers the copy without it, which is what the import keeps.
val jsCheckImageBytes(std::string path, val bytes) {
    return guarded([&] {
        const auto repaired = checkImageBytes(path, bytesFromJs(bytes));
        if (!repaired) return bytes;
        return val(emscripten::typed_memory_view(repaired->size(), repaired->data())).call<val>("slice");
    });
}

val jsImportCheckedImageBytes(std::string path, val bytes) {
    return guarded([&] { return stored(importImageBytes(path, bytesFromJs(bytes), ImportCheck::checkedBefore)); });
}

val jsResampleImage(val asset, int w, int h) {
    return guarded([&] {
        const ImageRef source = assetOf(asset);
        if (source->bytes.empty()) throw std::runtime_error("no bytes stored for asset " + source->id);
        // The reduced copy is shown with its source's display handle.
        const ImageRef reduced = resampleImage(*source, w, h);
        const std::string url = assetStore().displayHandle(*source);
        val description = stored(reduced, &url);
        assetStore().setDisplayHandle(reduced->id, url);
        return description;
    });
}

// A copy of the encoded bytes, owned by JS.
val jsAssetBytes(val asset) {
    return guarded([&] {
        const ImageRef a = assetOf(asset);
        if (a->bytes.empty()) throw std::runtime_error("no bytes stored for asset " + a->id);
        return bytesToJs(a->bytes);
    });
}

val pageTemplatesVal() {
    val out = val::array();
    for (const PageTemplate& t : pageTemplates()) {
        val row = val::object();
        row.set("kind", std::string(t.kind));
        row.set("label", std::string(t.label));
        out.call<void>("push", row);
    }
    return out;
}

}  // namespace

EMSCRIPTEN_BINDINGS(pelmora_artwork) {
    // The copyright year is the local calendar's, read when a copyright page is first drawn.
    setLocalYearClock([] { return val::global("Date").new_().call<int>("getFullYear"); });
    emscripten::function("renderTemplate", &jsRenderTemplate);
    emscripten::function("renderTemplateWithCopy", &jsRenderTemplateWithCopy);
    emscripten::function("templateCacheKey", &jsTemplateCacheKey);
    emscripten::function("importImageBytes", &jsImportImageBytes);
    emscripten::function("checkImageBytes", &jsCheckImageBytes);
    emscripten::function("importCheckedImageBytes", &jsImportCheckedImageBytes);
    emscripten::function("resampleImage", &jsResampleImage);
    emscripten::function("assetBytes", &jsAssetBytes);
    emscripten::function("isJpegName", &jsIsJpegName);
    registerConstant("pageTemplates", pageTemplatesVal);
    registerConstant("imageFileFilters", [] { return fileFiltersToVal(imageFileFilters()); });
    registerConstant("resampleQuality", [] { return val(resampleQuality); });
}

}  // namespace pelmora::engine
