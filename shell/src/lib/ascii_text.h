#pragma once
// ASCII letter case for the names the shell compares without it (header names, file extensions);
// bytes outside ASCII stay as they are, whatever the locale.

#include <string>
#include <string_view>

namespace pelmora {

inline std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace pelmora
