// JSON text in the layout a JavaScript JSON writer gives with an indentation of two spaces, which
// is the layout of the project file:
//
//   {                      an object or a non-empty array opens a line, each member or element
//     "name": "value",     stands on its own line two spaces further in, the closer returns to
//     "list": [],          the opener's indentation; empty ones stay on one line as [] and {}
//     "n": 2.5
//   }                      LF line ends, no line feed after the last closer
//
// Numbers are written as JavaScript prints them (2.5, 1, 1e+21; integers go through a double, as
// they would in the page), not as nlohmann's dump does (2.0, 1e+21 but 1e-07). Strings escape the
// quotation mark, the reverse solidus and the controls below U+0020 only (\b \f \n \r \t, the rest
// as \u00xx in lower case); the solidus and all non-ASCII characters stand as themselves. Bytes that
// are not UTF-8 are written as U+FFFD, so the text is always JSON.
#pragma once

#include <string>

#include "book/book.h"

namespace pelmora {

std::string jsonText(const Json& value);

}  // namespace pelmora
