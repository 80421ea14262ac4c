// Any text handed to the project-file reader gives a Book or a ProjectFileError: no crash, no
// hang, no other exception (libFuzzer reports an escaping one as a crash). A Book read is checked,
// and what it writes must read back to the very same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "book/preflight.h"
#include "book/project_file.h"

namespace {

using namespace pelmora;

ImageRef assetOfSize(int pxW, int pxH) {
    auto asset = std::make_shared<ImageAsset>();
    asset->id = "fuzz";
    asset->mime = "image/jpeg";
    asset->pxW = pxW;
    asset->pxH = pxH;
    return asset;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        // Some imports fail and some succeed, with sizes that include zero.
        int calls = 0;
        const OpenedProject opened = bookFromProjectText(text, [&](const std::string& path) -> ImageRef {
            if ((path.size() + static_cast<std::size_t>(calls++)) % 3 == 0) throw std::runtime_error("gone");
            return assetOfSize(static_cast<int>(path.size() * 97 % 4000), calls * 331 % 5000);
        });
        preflight(opened.book);
        const std::string written = projectFileText(opened.book);
        const OpenedProject again =
            bookFromProjectText(written, [](const std::string&) { return assetOfSize(2550, 3300); });
        if (projectFileText(again.book) != written || again.missingImages != 0) __builtin_trap();
    } catch (const ProjectFileError&) {
        // a text that is not a project file: the reading's own answer
    }
    return 0;
}
