// The one translation unit that compiles the stb implementations the raster surface uses.
#define STBI_FAILURE_USERMSG
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
// stb turns on its SSE2 loops (inverse DCT, colour conversion, chroma upsampling; they give
// exactly the pixels of its plain ones) only for an x86 target. In WebAssembly the compiler's
// SSE2 runs on 128-bit vectors, so they run there too.
#if defined(__EMSCRIPTEN__) && defined(__SSE2__)
#define STBI__X64_TARGET
#endif
#define STB_IMAGE_IMPLEMENTATION
#include "artwork/raster/stb_alloc.h"
#include <stb/stb_image.h>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include "artwork/raster/stb_idct.h"

namespace pelmora {

void stbInverseDct(std::uint8_t* out, int stride, std::int16_t coefficients[64]) {
    stbi__idct_block(out, stride, coefficients);
}

}  // namespace pelmora
