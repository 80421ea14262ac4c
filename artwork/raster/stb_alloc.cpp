// The allocator stb's decoders use: zeroed memory under a ceiling.
#include "artwork/raster/stb_alloc.h"

#include <cstdlib>
#include <limits>

namespace pelmora {
namespace {

thread_local std::size_t growthLimit = std::numeric_limits<std::size_t>::max();
thread_local std::size_t unclearedSize = 0;

}  // namespace

void* stbMalloc(std::size_t size) {
    if (size != 0 && size == unclearedSize) {
        unclearedSize = 0;
        return std::malloc(size);
    }
    return std::calloc(size ? size : 1, 1);
}

void* stbRealloc(void* p, std::size_t size) {
    // Growth beyond what was first allocated only ever happens for compressed PNG data and its
    // inflated rows; both are bounded by what the file's header and length allow.
    if (size > growthLimit) return nullptr;
    return std::realloc(p, size);
}

void stbFree(void* p) { std::free(p); }

StbGrowthLimit::StbGrowthLimit(std::size_t bytes) : previous_(growthLimit) { growthLimit = bytes; }
StbGrowthLimit::~StbGrowthLimit() { growthLimit = previous_; }
StbUnclearedOutput::StbUnclearedOutput(std::size_t bytes) : previous_(unclearedSize) { unclearedSize = bytes; }
StbUnclearedOutput::~StbUnclearedOutput() { unclearedSize = previous_; }

}  // namespace pelmora
