#pragma once

#include <functional>
#include <string>

namespace golden_live::harness {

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
};

}  // namespace golden_live::harness
