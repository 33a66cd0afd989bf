// Windows keeps no registry: every start reads the whole folder.
#include <utility>

#include "sandbox/run_registry.h"

namespace golden_live {

RunRegistration& RunRegistration::operator=(RunRegistration&& other) noexcept {
  if (this != &other) entry_ = std::exchange(other.entry_, {});
  return *this;
}

void RunRegistration::end() noexcept { entry_.clear(); }

SweptStart sweep_and_register(const std::filesystem::path& parent, int) {
  return {remove_abandoned_sandboxes(parent), {}};
}

}  // namespace golden_live
