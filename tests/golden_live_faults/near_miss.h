#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace golden_live_faults {

/// A text that is almost a required one, and what differs, as a name fit
/// for a test ("without_seconds", "colon_to_space").
struct NearMiss {
  std::string name;
  std::string text;
};

/// Every near miss of `text`, none of which holds `text`: each word,
/// number and punctuation mark missing in turn; the first word with its
/// first letter in the other case; each number one higher; each
/// punctuation mark replaced by another (a colon by a space, which is how
/// a tag without its colon usually looks). Identical results appear once.
std::vector<NearMiss> near_misses(std::string_view text);

}  // namespace golden_live_faults
