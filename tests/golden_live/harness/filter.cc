/*
 * Decides whether a case runs by testing its name against the filter and skip patterns; a skip
 * match wins over a filter match.
 */
#include "harness/filter.h"

#include <algorithm>

namespace golden_live::harness {

bool is_selected(std::string_view name, const Options& options) {
  const auto matches = [&](const std::string& pattern) {
    return options.exact ? name == pattern : name.find(pattern) != std::string_view::npos;
  };
  // any_of over no filters is false, hence the separate empty test.
  const bool wanted = options.filters.empty() ||
                      std::any_of(options.filters.begin(), options.filters.end(), matches);
  return wanted && std::none_of(options.skip.begin(), options.skip.end(), matches);
}

}  // namespace golden_live::harness
