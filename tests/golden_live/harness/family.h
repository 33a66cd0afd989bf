#pragma once

#include <string_view>

#include "harness/test_case.h"

namespace golden_live::harness {

/// The family of the case named `name`: the family prefix it begins with
/// (`golden`, `fork`, `pick_spec`, followed by `_`), else the text before
/// its first `_` (the whole name when it has none). Reports group cases by
/// it: JUnit class names and CTest labels.
std::string_view case_family(std::string_view name);

/// The family of `test`: its own (`TestCase::family`), else `case_family`
/// of its name.
std::string_view family_of(const TestCase& test);

}  // namespace golden_live::harness
