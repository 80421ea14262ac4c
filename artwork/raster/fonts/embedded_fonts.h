// The font files built into the program (generated at build time from the system's font packages).
#pragma once

#include <cstddef>

namespace pelmora::fonts {

struct FontFile {
    const unsigned char* data;
    std::size_t size;
};

FontFile serifRegular();
FontFile serifBold();
FontFile sansRegular();
FontFile sansBold();

}  // namespace pelmora::fonts
