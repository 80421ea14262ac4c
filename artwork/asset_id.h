// Ids of the ImageAssets this program makes: "a1", "a2", … one counter for the run. The page's
// asset store is keyed by them, so two assets never share one.
#pragma once

#include <string>

namespace pelmora {

std::string newAssetId();

}  // namespace pelmora
