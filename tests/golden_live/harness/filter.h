#pragma once

#include <string_view>

#include "harness/options.h"

namespace golden_live::harness {

/// Whether the case named `name` runs under `options`: it matches a filter
/// (or there are none) and matches no `--skip` pattern. A pattern matches a
/// name it is contained in, or with `--exact` a name it equals.
bool is_selected(std::string_view name, const Options& options);

}  // namespace golden_live::harness
