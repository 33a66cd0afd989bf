#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "check/live_sandboxes.h"
#include "harness/ci_environment.h"
#include "harness/harness_main.h"
#include "harness/interrupt_watch.h"
#include "harness/run_stop.h"
#include "harness/test_case.h"
#include "sandbox/run_registry.h"
#include "seal/sealed_run.h"

namespace golden_live::harness {

/// What a run that starts tools does before anything else, while this
/// program is the one its caller started and has no thread: clear what
/// killed runs left where it makes its sandboxes, then enter the seal the
/// command line asks for.
struct RunStart {
  SealedRun seal;
  AbandonedSweep abandoned_sandboxes;
  RunRegistration registration;
  /// Why the sandbox homes' folder cannot be used; empty when it can.
  std::string sandbox_parent_refused;
};

/// `harness_main` on the process's own command line, environment and
/// standard streams. Made first thing in `main`, it prepares them in the
/// order they need: no error dialogs for the tools, then the standard
/// streams (a closed one is named, or taken by /dev/null, before any other
/// descriptor could take its number), then the run's start (sealed, the
/// program goes on in another process, which only a program without
/// threads may become), then the interrupt watch (before any thread
/// starts). What else lives as long as the run
/// (the sweep of what tools leave running) is made between it and `run`.
class ProgramEntry {
 public:
  ProgramEntry(int argc, char** argv);
  ProgramEntry(const ProgramEntry&) = delete;
  ProgramEntry& operator=(const ProgramEntry&) = delete;
  /// Sealed, lets the caller's process exit with the run's status before
  /// the seal is taken down (see `SealedRun::release_caller`): whatever was
  /// made after the entry (the sweep) is gone by then.
  ~ProgramEntry();

  /// Runs `cases` (and `added_cases`) as `harness_main` does, and returns
  /// the exit status.
  int run(const std::vector<TestCase>& cases, const PreambleSource& preamble,
          const CaseSource& added_cases = {});

 private:
  std::vector<std::string> args_;
  EnvironmentLookup variable_;
  std::string stream_error_;
  RunStart start_;
  // An interrupt stops the run and says how many sandboxes it removes;
  // another exits at once, naming those it leaves. Only the watch's thread
  // calls this.
  void on_interrupt(Interrupt interrupt);

  RunStop stop_;
  LiveSandboxes live_sandboxes_;
  int interrupts_ = 0;
  // The notice first erases the line it goes on, when stderr is a terminal
  // that can: the status line, which the notice would otherwise overwrite
  // only as far as it reaches, and the terminal's "^C".
  bool notice_erases_line_ = false;
  InterruptWatch watch_;          // after what its thread calls into
  std::optional<int> exit_code_;  ///< once `run` has returned
};

}  // namespace golden_live::harness
