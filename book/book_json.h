// The Book as a plain JSON value, the form in which it crosses the page boundary: the members of
// the project file in the same order, with image pages and cover images carrying their asset as
// {id, mime, pxW, pxH, url} (never bytes), and the other members of an opened file after the
// Book's own. Not the project file itself (see project_file.h): this form carries the assets and
// the members a project file would leave out.
#pragma once

#include <functional>

#include "book/book.h"

namespace pelmora {

// Turns the asset description of the boundary form into the shared asset; the engine's worker
// looks the bytes up in its store. Without a resolver, assets carry their description only.
using AssetResolver = std::function<ImageRef(const Json& description)>;

// An asset's display handle where the caller keeps it apart from the asset (the engine worker's
// store learns it after the asset was made). Without one, an asset's own `url` is written.
using DisplayHandleOf = std::function<std::string(const ImageAsset& asset)>;

Json assetToJson(const ImageAsset& asset, const DisplayHandleOf& handleOf = {});
ImageRef assetFromJson(const Json& description);

Json bookToJson(const Book& book, const DisplayHandleOf& handleOf = {});
// Throws std::invalid_argument naming the member when a member has the wrong JSON type
// ("book: pages[2].kind must be a string"). A null `pages` or `cover` reads as the default.
Book bookFromJson(const Json& json, const AssetResolver& resolveAsset = {});

// The same reading for a parsed project file: errors begin "project file: ", and stored `image`,
// `front` and `back` members are dropped, since a file refers to its images by path only.
Book bookFromStoredJson(const Json& json);

}  // namespace pelmora
