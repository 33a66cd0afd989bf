#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "harness/test_case.h"

namespace golden_live::harness {

/// One of `count` disjoint slices of the selected cases.
struct Shard {
  unsigned index = 0;  ///< 0-based: the first shard is 0
  unsigned count = 1;
};

/// Reads "K/N" (decimal, 1 <= K <= N) as the K-th of N shards; none when
/// the text is anything else.
std::optional<Shard> parse_shard(std::string_view text);

/// Reads a whole decimal number with no sign or spaces; none otherwise.
std::optional<unsigned> parse_count(std::string_view text);

/// The cases of `shard`, in their given order. The selection sorted by name
/// is dealt out in turn, the case at position p going to shard p mod N, so
/// a case's shard depends only on the sorted names, and the N shards are
/// disjoint, cover the selection and differ in size by at most one.
std::vector<const TestCase*> cases_of_shard(const std::vector<const TestCase*>& selected,
                                            Shard shard);

}  // namespace golden_live::harness
