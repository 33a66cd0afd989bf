#include <unistd.h>

#include <cstdlib>

#include "system/environment.h"
#include "text/utf8.h"

namespace golden_live {

// getenv is safe from several threads because nothing in this program ever
// sets an environment variable.
EnvironmentValue read_environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return {};
  if (!is_valid_utf8(value)) return {EnvironmentValue::State::not_unicode, {}};
  return {EnvironmentValue::State::set, value};
}

std::optional<std::string> read_raw_environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool same_variable_name(std::string_view a, std::string_view b) { return a == b; }

std::uint64_t current_process_id() { return static_cast<std::uint64_t>(::getpid()); }

}  // namespace golden_live
