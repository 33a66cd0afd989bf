#include "harness/shuffle.h"

#include <algorithm>
#include <random>

namespace golden_live::harness {
namespace {

// A number below `bound`, without the bias of a plain modulo. Written out
// because std::uniform_int_distribution and std::shuffle are left to each
// standard library, while std::mt19937_64's sequence is fixed by the standard.
std::uint64_t below(std::mt19937_64& engine, std::uint64_t bound) {
  const std::uint64_t limit = std::mt19937_64::max() - std::mt19937_64::max() % bound;
  for (;;) {
    const std::uint64_t value = engine();
    if (value < limit) return value % bound;
  }
}

}  // namespace

std::uint64_t random_shuffle_seed() {
  std::random_device device;
  return (std::uint64_t{device()} << 32) ^ device();
}

void shuffle_cases(std::vector<const TestCase*>& cases, std::uint64_t seed) {
  std::stable_sort(cases.begin(), cases.end(),
                   [](const TestCase* a, const TestCase* b) { return a->name < b->name; });
  std::mt19937_64 engine(seed);
  for (std::size_t i = cases.size(); i > 1; --i) {
    std::swap(cases[i - 1], cases[below(engine, i)]);
  }
}

}  // namespace golden_live::harness
