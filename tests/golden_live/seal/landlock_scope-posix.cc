/*
 * Asks the running kernel for its Landlock ABI and creates a ruleset only if that ABI has scopes;
 * builds without the system call's number get an empty descriptor.
 */
#include "seal/landlock_scope-posix.h"

#include <cstdint>
#if defined(__linux__)
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace golden_live {

#if defined(__linux__) && defined(SYS_landlock_create_ruleset)

namespace {

// Landlock's ruleset attributes as of ABI 6; older C headers lack `scoped`.
struct RulesetAttributes {
  std::uint64_t handled_access_fs;
  std::uint64_t handled_access_net;
  std::uint64_t scoped;
};
constexpr std::uint32_t kCreateRulesetVersion = 1U << 0U;
constexpr std::uint64_t kScopeAbstractUnixSocket = 1U << 0U;
constexpr std::uint64_t kScopeSignal = 1U << 1U;
constexpr long kFirstAbiWithScopes = 6;

}  // namespace

UniqueFd landlock_scope_ruleset() {
  const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, kCreateRulesetVersion);
  // Without Landlock the query returns -1, also below 6, so one comparison covers failure and an
  // older ABI.
  if (abi < kFirstAbiWithScopes) return UniqueFd();
  // Both access masks stay zero, leaving files and TCP alone; `scoped` becomes 1 | 2 = 3.
  const RulesetAttributes attributes{0, 0, kScopeAbstractUnixSocket | kScopeSignal};
  return UniqueFd(
      static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0)));
}

#else

UniqueFd landlock_scope_ruleset() { return UniqueFd(); }

#endif

}  // namespace golden_live
