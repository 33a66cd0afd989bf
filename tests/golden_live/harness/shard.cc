/*
 * Parses a shard argument and picks that shard's cases. The parser turns the 1-based K into a
 * 0-based index and lets no zero count through, which the stride in `cases_of_shard` depends on.
 */
#include "harness/shard.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

namespace golden_live::harness {

std::optional<unsigned> parse_count(std::string_view text) {
  unsigned value = 0;
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<Shard> parse_shard(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::optional<unsigned> k = parse_count(text.substr(0, slash));
  // Only the first slash splits: "1/2/3" leaves "2/3" here, which `parse_count` refuses.
  const std::optional<unsigned> n = parse_count(text.substr(slash + 1));
  // Together these bounds also rule out N = 0, with which the dealing loop would never advance.
  if (!k || !n || *k < 1 || *k > *n) return std::nullopt;
  return Shard{*k - 1, *n};
}

std::vector<const TestCase*> cases_of_shard(const std::vector<const TestCase*>& selected,
                                            Shard shard) {
  std::vector<const TestCase*> sorted = selected;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TestCase* a, const TestCase* b) { return a->name < b->name; });
  std::unordered_set<const TestCase*> mine;
  // With 7 cases, shard 2/3 has index 1 and takes sorted positions 1 and 4.
  for (std::size_t p = shard.index; p < sorted.size(); p += shard.count) mine.insert(sorted[p]);

  std::vector<const TestCase*> out;
  for (const TestCase* test : selected) {
    if (mine.count(test) != 0) out.push_back(test);
  }
  return out;
}

}  // namespace golden_live::harness
