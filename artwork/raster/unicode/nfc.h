// Unicode canonical composition (NFC, Unicode Standard Annex #15), so that a letter followed by a
// combining accent that has a precomposed form is drawn as that one letter: "Cafe" + U+0301 and
// "Café" draw alike. The tables come from Debian's Unicode Character Database at build time.
#pragma once

#include <string>

namespace pelmora {

// The NFC form of a sequence of code points.
std::u32string toNfc(std::u32string_view text);

}  // namespace pelmora
