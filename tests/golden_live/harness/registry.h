#pragma once

#include <string_view>
#include <vector>

#include "harness/test_case.h"

namespace golden_live::harness {

/// Every case registered with `LIVE_TEST`, sorted by name.
std::vector<TestCase> registered_cases();

/// Adds a case to the program's registry; used through `LIVE_TEST` only.
struct Registrar {
  Registrar(const char* name, std::string_view family, const char* file, int line, void (*body)());
};

/// Whether `name` can be a case of `family`: it begins with the family and
/// an underscore, and something follows.
constexpr bool name_in_family(std::string_view name, std::string_view family) {
  return !family.empty() && name.size() > family.size() + 1 && name.starts_with(family) &&
         name[family.size()] == '_';
}

}  // namespace golden_live::harness

/// Names the family of the cases a file defines with `LIVE_TEST`, once,
/// before them: `LIVE_TEST_FAMILY(golden)`.
#define LIVE_TEST_FAMILY(family_name)                         \
  namespace {                                                 \
  constexpr std::string_view live_test_family = #family_name; \
  }

/// Defines and registers a case of the file's family:
/// `LIVE_TEST(golden_list_empty) { ... }`. The registry records this file and
/// line as the case's source; a name outside the family does not compile.
#define LIVE_TEST(case_name)                                                          \
  static_assert(::golden_live::harness::name_in_family(#case_name, live_test_family), \
                "a case's name begins with its family (LIVE_TEST_FAMILY) and '_'");   \
  static void case_name();                                                            \
  static const ::golden_live::harness::Registrar case_name##_registrar{               \
      #case_name, live_test_family, __FILE__, __LINE__, &case_name};                  \
  static void case_name()
