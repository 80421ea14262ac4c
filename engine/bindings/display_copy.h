// Small display copies for the page's grid cells, for bindings that make one beside other work.
#pragma once

#include <emscripten/val.h>

#include <cstdint>
#include <span>

namespace pelmora::engine {

// A small JPEG of the picture in encoded bytes, fitted into longest × longest (never enlarged), as
// a Uint8Array owned by JS. Throws for a size below one pixel and for bytes it cannot decode.
emscripten::val displayCopyOf(std::span<const std::uint8_t> bytes, int longest);

}  // namespace pelmora::engine
