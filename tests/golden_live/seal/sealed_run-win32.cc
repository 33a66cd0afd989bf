// Windows has no namespaces to seal a run with: a tool's job object holds
// what it starts, and the file system is shared (see the README).
#include <windows.h>

#include "seal/sealed_run.h"

namespace golden_live {

SealedRun SealedRun::enter(const SealRequest& request) {
  SealedRun run;
  run.owner_ = static_cast<int>(::GetCurrentProcessId());
  if (request.mode != SealMode::off)
    run.unavailable_ = "Windows has no namespaces to seal a run with";
  return run;
}

SealPlan SealedRun::plan_for(const std::filesystem::path& home) const {
  return SealPlan{home, nullptr, nullptr};
}

std::vector<std::filesystem::path> SealedRun::not_shadowed() const { return {}; }

void SealedRun::release_caller(int) {}

void SealedRun::threads_will_run(std::size_t) const {}

}  // namespace golden_live
