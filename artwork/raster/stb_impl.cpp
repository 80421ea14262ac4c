// The one translation unit that compiles the stb implementations the raster surface uses.
#define STBI_FAILURE_USERMSG
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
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
