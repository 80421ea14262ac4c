// Which GL the desktop gives the window, and whether it is drawn by the CPU.
//
// Where the GL is a software rasterizer (Mesa's llvmpipe on a machine or a VM without a GPU, a
// remote session), a web view that composites with GL does on the CPU what a GPU would, and keeps
// the rasterizer's textures, tiles and shader compiler in the web process besides. There the view
// paints on the CPU straight away; with a GPU it keeps WebKit's own choice.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

// The display's GL renderer, as GL names it ("llvmpipe (LLVM 15.0.6, 256 bits)"); nothing when
// GTK can make no GL context there.
std::optional<std::string> displayGlRenderer();

// Whether a GL renderer's name is that of a software rasterizer. A GPU's name may carry "LLVM"
// too (Mesa's AMD drivers compile their shaders with it), so only the rasterizers' own names count.
inline bool isSoftwareRenderer(std::string_view renderer) {
    constexpr std::array<std::string_view, 5> names = {"llvmpipe", "softpipe", "software rasterizer", "mesa x11",
                                                       "basic render driver"};
    std::string lower(renderer);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (std::string_view name : names)
        if (lower.find(name) != std::string::npos) return true;
    return false;
}

}  // namespace pelmora
