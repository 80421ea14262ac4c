#include "engine/bindings/asset_store.h"

#include <emscripten/bind.h>

#include "engine/bindings/convert.h"

namespace pelmora::engine {

void AssetStore::put(const ImageRef& asset) {
    if (asset) assets_.emplace(asset->id, asset);
}

ImageRef AssetStore::find(const std::string& id) const {
    const auto it = assets_.find(id);
    return it == assets_.end() ? nullptr : it->second;
}

void AssetStore::replace(const ImageRef& asset) {
    if (asset) assets_[asset->id] = asset;
}

void AssetStore::release(const std::string& id) { assets_.erase(id); }

AssetStore& assetStore() {
    static AssetStore store;
    return store;
}

ImageRef resolveAsset(const Json& description) {
    if (!description.is_object() || !description.contains("id") || !description["id"].is_string())
        return assetFromJson(description);
    ImageRef stored = assetStore().find(description["id"].get<std::string>());
    if (!stored) return assetFromJson(description);
    // The page makes the display handle after the asset was stored; the first description that
    // carries it completes the stored asset, so the same object serves from then on.
    const auto url = description.find("url");
    if (url != description.end() && url->is_string() && !url->get<std::string>().empty() &&
        url->get<std::string>() != stored->url) {
        auto withUrl = std::make_shared<ImageAsset>(*stored);
        withUrl->url = url->get<std::string>();
        assetStore().replace(withUrl);
        stored = withUrl;
    }
    return stored;
}

namespace {

void jsReleaseAsset(const std::string& id) { assetStore().release(id); }
std::size_t jsStoredAssetCount() { return assetStore().size(); }

}  // namespace

EMSCRIPTEN_BINDINGS(pelmora_asset_store) {
    setAssetResolver(resolveAsset);
    emscripten::function("releaseAsset", &jsReleaseAsset);
    emscripten::function("storedAssetCount", &jsStoredAssetCount);
}

}  // namespace pelmora::engine
