#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace golden_live::harness {

/// Where a case comes from: the program's own code, or a case file of the
/// project under test.
enum class CaseKind { built_in, case_file };

/// One named case as the harness sees it. A case passes by returning from
/// `body` and fails by throwing (normally a `Failure`).
struct TestCase {
  std::string name;
  std::string file;  ///< source file, relative to the project root where possible
  int line = 0;      ///< line of the case's definition
  std::function<void()> body;
  /// The family reports group it in (JUnit class names, CTest labels), as
  /// the place that registers the case names it.
  std::string family = {};
  CaseKind kind = CaseKind::built_in;
  /// The golden names (`<name>.exitcode`, `.stdout`, `.stderr`) a case
  /// file reads. A built-in case reads those of its name after `golden_`.
  std::vector<std::string> golden_names = {};
};

/// Whether `test` reads the golden files of `golden_name`.
inline bool reads_golden(const TestCase& test, std::string_view golden_name) {
  constexpr std::string_view prefix = "golden_";
  if (test.kind == CaseKind::built_in) {
    return test.name.size() == prefix.size() + golden_name.size() &&
           test.name.compare(0, prefix.size(), prefix) == 0 &&
           test.name.compare(prefix.size(), std::string::npos, golden_name) == 0;
  }
  for (const std::string& name : test.golden_names) {
    if (name == golden_name) return true;
  }
  return false;
}

}  // namespace golden_live::harness
