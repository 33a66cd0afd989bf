#include "harness/selection.h"

#include <algorithm>

#include "harness/filter.h"
#include "harness/shard.h"

namespace golden_live::harness {
namespace {

bool has_case(const std::vector<TestCase>& cases, const std::string& name) {
  return std::any_of(cases.begin(), cases.end(),
                     [&](const TestCase& test) { return test.name == name; });
}

}  // namespace

Selection select_cases(const std::vector<TestCase>& cases, const Options& options,
                       const std::vector<std::string>* only) {
  Selection selection;
  for (const TestCase& test : cases) {
    if (!is_selected(test.name, options)) continue;
    if (only != nullptr && std::find(only->begin(), only->end(), test.name) == only->end()) {
      continue;
    }
    selection.cases.push_back(&test);
  }
  // A run that tests nothing must not pass unnoticed: a filter with a typo
  // would otherwise look exactly like a green run. An empty shard of a
  // selection is no such thing: more machines than cases leave some idle.
  if (selection.cases.empty()) {
    selection.refused = options.fail_without_cases;
    const char* kind = selection.refused ? "error" : "warning";
    selection.messages.push_back(
        std::string(kind) + ": no case selected; the filters leave out all " +
        std::to_string(cases.size()) + (cases.size() == 1 ? " case" : " cases") +
        (selection.refused ? "" : " (--no-tests fail makes this an error)"));
    if (options.exact) {
      for (const std::string& name : options.filters) {
        if (has_case(cases, name)) continue;
        selection.messages.push_back(std::string(kind) + ": no case is named " + name +
                                     ": it no longer exists in this project, or never did");
      }
    }
  }
  if (options.shard) selection.cases = cases_of_shard(selection.cases, *options.shard);
  return selection;
}

}  // namespace golden_live::harness
