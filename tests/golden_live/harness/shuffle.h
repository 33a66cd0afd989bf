#pragma once

#include <cstdint>
#include <vector>

#include "harness/test_case.h"

namespace golden_live::harness {

/// A fresh seed for `--shuffle` when none is given.
std::uint64_t random_shuffle_seed();

/// Puts `cases` in an order that depends only on `seed` and their names:
/// the same seed and the same cases give the same order on every platform
/// and standard library, so a printed seed replays a run's order.
void shuffle_cases(std::vector<const TestCase*>& cases, std::uint64_t seed);

}  // namespace golden_live::harness
