#pragma once

#include <functional>
#include <string>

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
};

}  // namespace golden_live::harness
