// How stb's image decoders get memory: zeroed (but for an output the decoder writes whole), so
// that no output ever depends on what the heap held before, and with a ceiling on growth, so that
// a few bytes of compressed data cannot make the decoder ask for gigabytes. Include before
// <stb/stb_image.h> wherever its implementation is compiled; a decode runs inside a StbGrowthLimit.
#pragma once

#include <cstddef>

namespace pelmora {

void* stbMalloc(std::size_t size);
void* stbRealloc(void* p, std::size_t size);
void stbFree(void* p);

// While it lives, stb's buffers grow (realloc) to at most `bytes` on this thread; past that the
// growth fails and the decoder reports "outofmem". Without one, growth is refused altogether.
class StbGrowthLimit {
public:
    explicit StbGrowthLimit(std::size_t bytes);
    ~StbGrowthLimit();
    StbGrowthLimit(const StbGrowthLimit&) = delete;
    StbGrowthLimit& operator=(const StbGrowthLimit&) = delete;

private:
    std::size_t previous_;
};

// While it lives, the first allocation of exactly `bytes` on this thread is not cleared: the
// decoder's output picture, every byte of which the decoder writes, and clearing which costs as
// much as a tenth of a decode. The caller picks a size no other buffer of that decode can have.
class StbUnclearedOutput {
public:
    explicit StbUnclearedOutput(std::size_t bytes);
    ~StbUnclearedOutput();
    StbUnclearedOutput(const StbUnclearedOutput&) = delete;
    StbUnclearedOutput& operator=(const StbUnclearedOutput&) = delete;

private:
    std::size_t previous_;
};

}  // namespace pelmora

#define STBI_MALLOC(size) ::pelmora::stbMalloc(size)
#define STBI_REALLOC(p, size) ::pelmora::stbRealloc(p, size)
#define STBI_FREE(p) ::pelmora::stbFree(p)
