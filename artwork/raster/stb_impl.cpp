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
#include "artwork/raster/stb_alloc.h"
#include <stb/stb_image.h>

// stb's vector kernel from YCbCr to RGB (the scalar loop's very bytes) works only at four bytes a
// pixel; at three, which every raster takes, it falls back to its scalar loop, the largest cost of
// a decode. The kernel stb installs is therefore ours: its own renamed (a function-like macro
// renames only the definition, where the name is followed by a parenthesis), run on short runs
// at four bytes and packed to three.
#if defined(__SSE2__)
#define PELMORA_STB_RGB_KERNEL
static void(stbi__YCbCr_to_RGB_simd)(stbi_uc* out, const stbi_uc* y, const stbi_uc* pcb, const stbi_uc* pcr, int count,
                                     int step);
#define stbi__YCbCr_to_RGB_simd(...) stbYCbCrToRgbFour(__VA_ARGS__)
#endif

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <cstring>

#ifdef PELMORA_STB_RGB_KERNEL
#undef stbi__YCbCr_to_RGB_simd
static void(stbi__YCbCr_to_RGB_simd)(stbi_uc* out, const stbi_uc* y, const stbi_uc* pcb, const stbi_uc* pcr, int count,
                                     int step) {
    if (step != 3) {
        stbYCbCrToRgbFour(out, y, pcb, pcr, count, step);
        return;
    }
    constexpr int run = 64;
    stbi_uc four[run * 4];
    for (int i = 0; i < count; i += run) {
        const int n = count - i < run ? count - i : run;
        stbYCbCrToRgbFour(four, y + i, pcb + i, pcr + i, n, 4);
        int k = 0;
#ifdef __wasm_simd128__
        // Four pixels at a time by one byte shuffle, which SSE2 alone lacks.
        using Bytes16 = stbi_uc __attribute__((vector_size(16)));
        for (; k + 4 <= n; k += 4, out += 12) {
            Bytes16 pixels;
            std::memcpy(&pixels, four + k * 4, 16);
            const Bytes16 packed =
                __builtin_shufflevector(pixels, pixels, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 3, 7, 11, 15);
            std::memcpy(out, &packed, 12);
        }
#endif
        for (; k < n; ++k, out += 3) std::memcpy(out, four + k * 4, 3);
    }
}
#endif

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include "artwork/raster/stb_idct.h"

namespace pelmora {

void stbInverseDct(std::uint8_t* out, int stride, std::int16_t coefficients[64]) {
    // Its vector kernel where stb has one, which gives the plain one's very samples.
#ifdef STBI_SSE2
    stbi__idct_simd(out, stride, coefficients);
#else
    stbi__idct_block(out, stride, coefficients);
#endif
}

}  // namespace pelmora
