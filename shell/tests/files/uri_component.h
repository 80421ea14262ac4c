// A text percent-encoded as the page's encodeURIComponent writes it: every byte but ASCII letters,
// digits and - _ . ! ~ * ' ( ) as an escape. The page sends a write's path header this way.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace pelmora::testing {

inline std::string uriComponent(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
            out.push_back(static_cast<char>(c));
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            out += escape;
        }
    }
    return out;
}

}  // namespace pelmora::testing
