#pragma once

#include <filesystem>

namespace golden_live {

class PrivateNetworks;
class SealedViews;

/// What a sealed run of the tool may change (Linux; see sealed_run.h). The
/// tool sees the same files at the same paths as ever, but in a mount
/// namespace of its own where every mount is read-only except `writable`,
/// its sandbox home. Each shadowed folder (the caller's real home, the
/// temporary folders, the project root) is an overlay there: what the tool
/// writes into it lands in a private layer that the suite lists after the
/// run (`ToolRun::written_outside`), and the real folder never changes. The
/// namespace is one of `views`, lent to this run alone (see sealed_view.h). The tool runs
/// without capabilities, in a network namespace of `networks` that no other
/// run uses meanwhile (see private_networks.h), and in PID and IPC
/// namespaces, a session and a session keyring of its own: it sees and
/// reaches no process but those of its own run.
struct SealPlan {
  std::filesystem::path writable;
  SealedViews* views = nullptr;         ///< the sealed run's, which outlives its plans
  PrivateNetworks* networks = nullptr;  ///< the same; none: the host's network
  /// The program that is the first process of the run's own PID namespace
  /// (see run_init.cc), as a file in memory the sealed run holds.
  int run_init = -1;
  /// A Landlock ruleset the tool is restricted by (see
  /// landlock_scope-posix.h); -1 where the kernel has none.
  int scope = -1;
};

}  // namespace golden_live
