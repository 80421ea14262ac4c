#pragma once
// Z85, the printable base-85 encoding of ZeroMQ's RFC 32: four bytes become five characters.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pelmora {

// nullopt unless the length is a multiple of 4.
std::optional<std::string> z85Encode(std::span<const std::uint8_t> bytes);

}  // namespace pelmora
