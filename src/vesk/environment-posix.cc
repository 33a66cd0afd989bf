#include <cstdlib>

#include "vesk/environment.h"

namespace vesk {

std::optional<std::string> environment_variable(const char* name) {
  // std::getenv only reads; the tool never changes its own environment.
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace vesk
