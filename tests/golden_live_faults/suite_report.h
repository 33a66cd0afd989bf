#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace golden_live_faults {

/// What golden_live's console report says, read back from its stdout.
struct SuiteReport {
  /// From "test <name> ... ok|FAILED": true when ok.
  std::map<std::string, bool> outcomes;
  /// From "test <name> ... FLAKY (...)": what the parentheses hold.
  std::map<std::string, std::string> flaky;
  /// From each "---- <name> ----" section: the failure's whole message (a
  /// flaky case's first failure).
  std::map<std::string, std::string> messages;
  std::optional<std::size_t> running;  ///< "running N tests"
  std::optional<std::size_t> passed;   ///< "result: P passed, F failed"
  std::optional<std::size_t> failed;
  std::optional<std::size_t> filtered_out;  ///< "N filtered out; ..."
};

/// Reads the report. Parts that are missing stay empty, so a test can say
/// which one it expected.
SuiteReport parse_report(std::string_view out);

}  // namespace golden_live_faults
