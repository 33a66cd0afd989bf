#include "harness/registry.h"

#include <algorithm>
#include <string_view>

namespace golden_live::harness {
namespace {

// A function-local static is built on first use, so registrars in any
// translation unit may run before or after each other.
std::vector<TestCase>& registry() {
  static std::vector<TestCase> cases;
  return cases;
}

// Shows sources relative to the suite's own folder, so reports read the same
// anywhere, the suite built on its own or inside a vesk project.
std::string relative_to_project(std::string_view file) {
#ifdef GOLDEN_LIVE_SOURCE_DIR
  constexpr std::string_view root = GOLDEN_LIVE_SOURCE_DIR;
  if (file.size() > root.size() && file.substr(0, root.size()) == root &&
      (file[root.size()] == '/' || file[root.size()] == '\\')) {
    file.remove_prefix(root.size() + 1);
  }
#endif
  return std::string(file);
}

}  // namespace

Registrar::Registrar(const char* name, std::string_view family, const char* file, int line,
                     void (*body)()) {
  registry().push_back(TestCase{name, relative_to_project(file), line, body, std::string(family)});
}

std::vector<TestCase> registered_cases() {
  std::vector<TestCase> cases = registry();
  std::sort(cases.begin(), cases.end(),
            [](const TestCase& a, const TestCase& b) { return a.name < b.name; });
  return cases;
}

}  // namespace golden_live::harness
