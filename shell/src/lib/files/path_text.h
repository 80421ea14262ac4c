// Turning what the page sends into a path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

// `text` as a path. A text that reads as a URL with a scheme of two or more characters stands for
// its (percent-decoded) path, provided it has one and its host is empty or "localhost"; another URL
// fails with "URL is not a valid path". Any other text is the path itself. A path with a ".." name
// is refused before anything else.
std::string pathFromText(std::string_view text);

// Percent escapes replaced by their bytes; a "%" without two hexadecimal digits stays as it is.
std::string percentDecode(std::string_view text);

bool isValidUtf8(std::string_view bytes);

// `bytes` with every byte that is not part of a UTF-8 character written as "\x" and two lower-case
// hexadecimal digits, so that a name from a non-UTF-8 folder ("caf\xe9") can be shown as text.
std::string escapeInvalidUtf8(std::string_view bytes);

}  // namespace pelmora
