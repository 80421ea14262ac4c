// The engine instance of one export: a worker of its own, given the Book's assets and the images
// other workers resampled for it ahead, so that the engine worker stays free for imports, opens and
// template renderings while the PDF is built.
#pragma once

#include <string>

#include "book/book.h"

namespace pelmora::engine {

// The copy of `source` at w × h pixels that another worker made ahead and handed in, taken out of
// this instance (each is wanted once per build), or nullptr when none was handed in.
ImageRef takePreparedResample(const std::string& sourceId, int w, int h);

}  // namespace pelmora::engine
