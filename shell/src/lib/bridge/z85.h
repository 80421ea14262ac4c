#pragma once
// Z85, the printable base-85 encoding of ZeroMQ's RFC 32: four bytes become five characters.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pelmora {

// nullopt unless the length is a multiple of 4.
std::optional<std::string> z85Encode(std::span<const std::uint8_t> bytes);

// The bridge's call key: 16 bytes from the system's random source as 20 Z85 characters.
// Throws std::system_error when the random source yields nothing.
std::string makeCallKey();

}  // namespace pelmora
