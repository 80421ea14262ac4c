// Which GL renderers count as software rasterizers, by the names their drivers give.
#include <gtest/gtest.h>

#include <string_view>

#include "shell/src/lib/app/gl_renderer.h"

namespace pelmora {
namespace {

struct RendererCase {
    std::string_view name;
    bool software;
};

TEST(GlRenderer, TellsSoftwareRasterizersFromGpus) {
    const RendererCase cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"Gallium 0.4 on llvmpipe (LLVM 3.4, 128 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa X11", true},
        {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", true},
        {"D3D12 (Microsoft Basic Render Driver)", true},
        {"LLVMPIPE (LLVM 15.0.6, 256 bits)", true},
        // A GPU whose driver compiles shaders with LLVM is a GPU all the same.
        {"AMD Radeon RX 560 Series (polaris11, LLVM 15.0.6, DRM 3.42, 6.1.0-13-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl (NVIDIA GeForce RTX 3070)", false},
        {"SVGA3D; build: RELEASE;  LLVM;", false},
        {"D3D12 (NVIDIA GeForce RTX 3070)", false},
        {"Apple M1 (G13G B1)", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSoftwareRenderer(c.name), c.software) << c.name;
}

}  // namespace
}  // namespace pelmora
