#pragma once

// POSIX only: the capabilities a thread holds in its effective set (Linux).
// In its own user namespace the sealed program is permitted every
// capability, which would let its own steps pass checks that fail unsealed
// (a folder without write permission, a read-only golden file). So it keeps
// none effective, and raises them only around the steps that need them:
// the clones that make namespaces and mounts, and the making of networks.
// Capabilities are a thread's own; a thread or a clone starts with its
// creator's.
#if defined(__linux__)
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "seal/mount_api-posix.h"

namespace golden_live {

#if defined(__linux__)

/// The calling thread's capabilities, as capget gives them.
struct ThreadCapabilities {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};

  CHILD_SIDE bool read() { return ::syscall(SYS_capget, &header, data) == 0; }
  CHILD_SIDE bool write() { return ::syscall(SYS_capset, &header, data) == 0; }
};

/// Makes the calling thread's effective set all it is permitted (`raised`)
/// or empty: false when the system refused.
CHILD_SIDE inline bool set_effective_capabilities(bool raised) {
  ThreadCapabilities capabilities;
  if (!capabilities.read()) return false;
  for (auto& word : capabilities.data) word.effective = raised ? word.permitted : 0;
  return capabilities.write();
}

/// Raises the calling thread's effective set for as long as it lives, then
/// sets it back as it was.
class RaisedCapabilities {
 public:
  RaisedCapabilities() : held_(before_.read()) {
    if (held_) (void)set_effective_capabilities(true);
  }
  ~RaisedCapabilities() {
    if (held_) (void)before_.write();
  }
  RaisedCapabilities(const RaisedCapabilities&) = delete;
  RaisedCapabilities& operator=(const RaisedCapabilities&) = delete;

 private:
  ThreadCapabilities before_;
  bool held_;
};

#else

inline bool set_effective_capabilities(bool) { return true; }
class RaisedCapabilities {};

#endif

}  // namespace golden_live
