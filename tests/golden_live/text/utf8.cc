#include "text/utf8.h"

#include <cstdint>

namespace golden_live {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence that starts at `i`, or 0 when the bytes
// there are ill-formed. `*subpart` receives the length of the maximal prefix
// that could still have begun a well-formed sequence (at least 1), which is
// what one U+FFFD replaces.
std::size_t well_formed_length(std::string_view s, std::size_t i, std::size_t* subpart) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t lead = byte(i);
  *subpart = 1;
  if (lead < 0x80) return 1;

  std::size_t need;
  std::uint8_t lo = 0x80, hi = 0xBF;  // range of the first continuation byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead == 0xE0) {
    need = 2, lo = 0xA0;  // no overlongs
  } else if (lead >= 0xE1 && lead <= 0xEC) {
    need = 2;
  } else if (lead == 0xED) {
    need = 2, hi = 0x9F;  // no surrogates
  } else if (lead >= 0xEE && lead <= 0xEF) {
    need = 2;
  } else if (lead == 0xF0) {
    need = 3, lo = 0x90;  // no overlongs
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    need = 3;
  } else if (lead == 0xF4) {
    need = 3, hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;  // C0, C1, F5..FF and lone continuation bytes
  }

  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return 0;
    const std::uint8_t b = byte(i + k);
    const std::uint8_t min = k == 1 ? lo : 0x80;
    const std::uint8_t max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) return 0;
    *subpart = k + 1;
  }
  return need + 1;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at) {
  std::size_t subpart;
  return well_formed_length(bytes, at, &subpart);
}

std::string decode_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  std::size_t clean_from = 0;  // start of the valid run not yet copied
  while (i < bytes.size()) {
    if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t subpart;
    const std::size_t n = well_formed_length(bytes, i, &subpart);
    if (n != 0) {
      i += n;
      continue;
    }
    out.append(bytes.substr(clean_from, i - clean_from));
    out.append(kReplacement);
    i += subpart;
    clean_from = i;
  }
  out.append(bytes.substr(clean_from));
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t subpart;
    const std::size_t n = well_formed_length(bytes, i, &subpart);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::size_t character_start(std::string_view bytes, std::size_t i) {
  if (i >= bytes.size()) return bytes.size();
  // A character is at most four bytes: look back over up to three
  // continuation bytes for the lead byte of a sequence that covers `i`.
  for (std::size_t back = 1; back <= 3 && back <= i; ++back) {
    const auto byte = static_cast<std::uint8_t>(bytes[i - back]);
    if (byte >= 0x80 && byte <= 0xBF) continue;
    std::size_t subpart;
    if (byte >= 0xC0 && well_formed_length(bytes, i - back, &subpart) > back) return i - back;
    break;
  }
  return i;
}

}  // namespace golden_live
