#include "harness/family.h"

namespace golden_live::harness {
namespace {

// Case names begin with their family; `pick_spec` holds an underscore of its
// own, so the families are named rather than cut at the first one.
constexpr std::string_view kFamilies[] = {"golden", "fork", "pick_spec"};

}  // namespace

std::string_view case_family(std::string_view name) {
  for (const std::string_view family : kFamilies) {
    if (name.size() > family.size() && name.substr(0, family.size()) == family &&
        name[family.size()] == '_') {
      return family;
    }
  }
  return name.substr(0, name.find('_'));
}

std::string_view family_of(const TestCase& test) {
  return test.family.empty() ? case_family(test.name) : std::string_view(test.family);
}

}  // namespace golden_live::harness
