#pragma once

// The filler that fake_vesk writes when a fault asks for large output; the
// tests build the same bytes to check that a report quotes all of it.
#include <cstddef>
#include <cstdio>
#include <string>

namespace golden_live_faults {

/// 8 MiB: far beyond any pipe buffer, so a runner that reads one stream
/// after the other deadlocks.
inline constexpr std::size_t kLargeOutputSize = std::size_t{8} << 20;

/// `size` bytes of numbered lines; `tag` makes stdout and stderr differ, so
/// that a runner mixing the streams up is caught.
inline std::string large_output(char tag, std::size_t size = kLargeOutputSize) {
  std::string out;
  out.reserve(size + 32);
  char line[32];
  for (unsigned n = 0; out.size() < size; ++n) {
    std::snprintf(line, sizeof line, "%c filler %08u\n", tag, n);
    out += line;
  }
  out.resize(size);
  return out;
}

}  // namespace golden_live_faults
