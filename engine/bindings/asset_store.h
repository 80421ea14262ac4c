// The engine worker's asset store: every ImageAsset's encoded bytes under its id.
//
// Assets cross to the page as descriptions {id, mime, pxW, pxH, url}; the bytes stay here, so a
// Book coming back from the page finds its assets (the very same objects, for the PDF builders'
// embed cache) by id. The page releases an id when nothing refers to its asset any more.
//
// The page makes an asset's display handle (`url`) after the asset was stored. The store learns it
// from the first description that carries it and keeps it beside the asset, which stays the one
// object with the one copy of its bytes.
#pragma once

#include <string>
#include <unordered_map>

#include "book/book.h"

namespace pelmora::engine {

class AssetStore {
public:
    // Keeps the asset under its id; storing the same id again keeps the first.
    void put(const ImageRef& asset);
    ImageRef find(const std::string& id) const;
    void release(const std::string& id);
    std::size_t size() const { return assets_.size(); }

    // The display handle of a stored asset: the one the page gave, else the asset's own.
    void setDisplayHandle(const std::string& id, const std::string& url);
    std::string displayHandle(const ImageAsset& asset) const;

private:
    std::unordered_map<std::string, ImageRef> assets_;
    std::unordered_map<std::string, std::string> displayHandles_;
};

// The store of this engine instance (the main-thread instance keeps none).
AssetStore& assetStore();

// The asset of a description: the stored one when its id is in the store (its display handle
// learnt from the description), else the description alone (no bytes).
ImageRef resolveAsset(const Json& description);

}  // namespace pelmora::engine
