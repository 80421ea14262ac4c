// The worker's one asset store, a description's lookup in it, and its bindings for the page.
#include "engine/bindings/asset_store.h"

#include <emscripten/bind.h>

#include "engine/bindings/convert.h"

namespace pelmora::engine {

// A null asset is ignored, and emplace keeps the first asset stored under an id. Only a newly
// added id drops the cached Book conversion, because a Book converted earlier may have taken that
// id as a description without bytes.
void AssetStore::put(const ImageRef& asset) {
    if (asset && assets_.emplace(asset->id, asset).second) forgetConvertedBook();
}

ImageRef AssetStore::find(const std::string& id) const {
    const auto it = assets_.find(id);
    return it == assets_.end() ? nullptr : it->second;
}

// The cached conversion is dropped only when an asset was actually erased. The display handle is
// erased either way.
void AssetStore::release(const std::string& id) {
    if (assets_.erase(id)) forgetConvertedBook();
    displayHandles_.erase(id);
}

void AssetStore::setDisplayHandle(const std::string& id, const std::string& url) {
    // Handles are kept only for ids already in the store and for non-empty urls. A later non-empty
    // url replaces the earlier one.
    if (assets_.contains(id) && !url.empty()) displayHandles_[id] = url;
}

std::string AssetStore::displayHandle(const ImageAsset& asset) const {
    const auto it = displayHandles_.find(asset.id);
    // With no handle from the page, the asset's own url is returned.
    return it == displayHandles_.end() ? asset.url : it->second;
}

AssetStore& assetStore() {
    // Created on first call and shared by every binding of this instance.
    static AssetStore store;
    return store;
}

ImageRef resolveAsset(const Json& description) {
    // A description without a string id goes to assetFromJson alone.
    if (!description.is_object() || !description.contains("id") || !description["id"].is_string())
        return assetFromJson(description);
    ImageRef stored = assetStore().find(description["id"].get<std::string>());
    // An id that is not in the store also gives the description alone, with no bytes.
    if (!stored) return assetFromJson(description);
    const auto url = description.find("url");
    if (url != description.end() && url->is_string())
        assetStore().setDisplayHandle(stored->id, url->get<std::string>());
    // The stored object itself is returned, so each Book resolves one id to the same shared asset.
    return stored;
}

namespace {

void jsReleaseAsset(const std::string& id) { assetStore().release(id); }
std::size_t jsStoredAssetCount() { return assetStore().size(); }

}  // namespace

EMSCRIPTEN_BINDINGS(pelmora_asset_store) {
    // Wires the store into bookFromVal and bookToVal when the module loads.
    setAssetResolver(resolveAsset);
    setDisplayHandles([](const ImageAsset& asset) { return assetStore().displayHandle(asset); });
    emscripten::function("releaseAsset", &jsReleaseAsset);
    emscripten::function("storedAssetCount", &jsStoredAssetCount);
}

}  // namespace pelmora::engine
