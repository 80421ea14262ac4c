#pragma once
// The call key: a secret made anew at each launch that every call of the page carries, so that
// the bridge answers only the page it placed its script in.

#include <string>

namespace pelmora {

// 16 bytes from the system's random source as 20 Z85 characters. Throws std::system_error when
// the random source yields nothing.
std::string makeCallKey();

}  // namespace pelmora
