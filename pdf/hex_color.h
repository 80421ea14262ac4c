// The cover's colours, written as "#" and six hexadecimal digits.
#pragma once

#include <string_view>

#include "pdf/writer/pdf_document.h"

namespace pelmora {

// The colour of a "#rrggbb" text (the "#" may be left out, digits in either case, white space at
// both ends ignored). Any other text gives the dark grey 0x222222; it never fails.
RgbColor parseHexColor(std::string_view text);

}  // namespace pelmora
