// The tables of canonical composition, generated at build time from Debian's Unicode Character
// Database (nfc_tables.py). Each is sorted by its first field.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelmora::nfc {

struct CombiningClass {
    char32_t code;
    std::uint8_t value;  // the canonical combining class; characters not listed have 0
};

// A character's full canonical decomposition: `length` code points from decompositionParts[at].
struct Decomposition {
    char32_t code;
    std::uint16_t at;
    std::uint8_t length;
};

// first + second compose to composite (a primary composite, not excluded from composition).
struct Composition {
    char32_t first, second, composite;
};

extern const CombiningClass combiningClasses[];
extern const std::size_t combiningClassCount;
extern const char32_t decompositionParts[];
extern const Decomposition decompositions[];
extern const std::size_t decompositionCount;
extern const Composition compositions[];
extern const std::size_t compositionCount;

}  // namespace pelmora::nfc
