#pragma once

#include <vector>

#include "harness/test_case.h"

namespace golden_live::harness {

/// Every case registered with `LIVE_TEST`, sorted by name.
std::vector<TestCase> registered_cases();

/// Adds a case to the program's registry; used through `LIVE_TEST` only.
struct Registrar {
  Registrar(const char* name, const char* file, int line, void (*body)());
};

}  // namespace golden_live::harness

/// Defines and registers a case: `LIVE_TEST(golden_list_empty) { ... }`.
/// The registry records this file and line as the case's source.
#define LIVE_TEST(case_name)                                                                  \
  static void case_name();                                                                    \
  static const ::golden_live::harness::Registrar case_name##_registrar{#case_name, __FILE__,  \
                                                                       __LINE__, &case_name}; \
  static void case_name()
