#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace golden_live {

/// One environment variable of this process, read without changing anything.
struct EnvironmentValue {
  enum class State { unset, not_unicode, set };
  State state = State::unset;
  std::string value;  ///< UTF-8; only meaningful when `state` is `set`
};

/// Reads `name` afresh; a value that is not valid Unicode is told apart.
EnvironmentValue read_environment_variable(const char* name);

/// `name` as the system holds it, for values that name paths: its bytes on
/// POSIX, whatever they are; UTF-8 on Windows, an unpaired surrogate
/// becoming U+FFFD. None when unset.
std::optional<std::string> read_raw_environment_variable(const char* name);

/// True when `a` and `b` name the same environment variable: the same bytes
/// on POSIX; on Windows, equal but for case, as the system compares them.
bool same_variable_name(std::string_view a, std::string_view b);

/// This process's id.
std::uint64_t current_process_id();

}  // namespace golden_live
