#pragma once

#include <cstddef>
#include <string>

namespace golden_live::unit {

/// `size` bytes that differ for each `seed` and repeat only every 251 bytes,
/// so a lost, doubled or swapped chunk of output shows up in a comparison.
inline std::string pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i + seed * 37u) % 251u);
  }
  return bytes;
}

}  // namespace golden_live::unit
