#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "process/tool_run.h"
#include "sandbox/temp_directory.h"
#include "suite_report.h"
#include "test_support/file_contents.h"

namespace golden_live_faults {

/// The suite's case names, in the order the suite reports them, as
/// `golden_live --list` gives them (asked once).
const std::vector<std::string>& all_case_names();

/// How many cases the suite holds: `all_case_names().size()`.
std::size_t case_count();

using test_support::file_contents;

/// The golden name of a golden case ("golden_list_empty" -> "list_empty").
std::string golden_name_of(const std::string& case_name);

/// The expected exit code in the real golden file `<name>.exitcode`.
int golden_exit_code(const std::string& golden_name);

/// The real golden file `<name>.stdout`.
std::string golden_stdout(const std::string& golden_name);

/// Folders one scenario owns, removed with everything in them at the end:
/// `tmp` (the suite's TMPDIR, on Windows also TMP and TEMP, which must be
/// empty again after every run),
/// `record` (fake_vesk's records), `outside` (targets of links the fake
/// plants in a sandbox), `cwd` (the suite's working directory), `state`
/// (the suite's GOLDEN_LIVE_STATE_DIR, where it records its failed cases).
class ScenarioFolders {
 public:
  ScenarioFolders();

  const std::filesystem::path& root() const { return root_.path(); }
  std::filesystem::path tmp() const { return root() / "tmp"; }
  std::filesystem::path record() const { return root() / "record"; }
  std::filesystem::path outside() const { return root() / "outside"; }
  std::filesystem::path cwd() const { return root() / "cwd"; }
  std::filesystem::path state() const { return root() / "state"; }

  /// What is left in `tmp`: empty when every sandbox was removed.
  std::vector<std::string> leftovers_in_tmp() const;
  /// The sandboxes and evidence folders left in `tmp`, without the registry
  /// of runs (which keeps a run's entry while a sandbox of it is left).
  std::vector<std::string> sandboxes_left() const;
  /// Whether the registry of runs in `tmp` holds an entry.
  bool registry_holds_a_run() const;

  /// The environment entry every process of a run carries, golden_live's
  /// and every tool's, and what those start unless they clear their
  /// environment.
  std::string marker() const { return "FAKE_VESK_RECORD_DIR=" + record().string(); }

  /// The processes of the run still alive: on POSIX those that carry
  /// `marker()`, as "<pid> <command line>", waiting up to a second for them
  /// to go, as a killed process may still be on its way out; on Windows,
  /// where no process can read another's environment, those whose pids
  /// windows_fake_vesk recorded, as "<pid>", each given two seconds.
  std::vector<std::string> processes_left() const;

  /// The record fake_vesk wrote for the invocation `kind`, or none.
  std::optional<std::map<std::string, std::string>> record_of(const std::string& kind) const;

 private:
  golden_live::TempDirectory root_;
};

/// What runs left in `folder`: every entry but the registry of runs, which
/// stays between runs while it holds no run.
std::vector<std::string> leftovers_in(const std::filesystem::path& folder);

/// A sandbox that --keep-failed kept in a scenario's `tmp`: the home, and
/// the suite's folder beside it (`<home>.evidence-XXXXXX`) that holds what
/// it kept of the tool's run. Each is empty when `tmp` holds none, or more
/// than one.
struct KeptHome {
  std::filesystem::path home;
  std::filesystem::path evidence;
};

/// The kept home in `folders.tmp()`, and its evidence folder.
KeptHome kept_home(const ScenarioFolders& folders);

/// How long one run of the whole suite may take. A run takes well under a
/// second, about one under ThreadSanitizer (Debug) with two scenarios on two
/// cores: a runner that hangs fails its scenario in seconds. Under wine a
/// run takes one to three seconds, each process it starts costing far more
/// than natively, so a loaded machine gets a wide margin there; the Windows
/// scenarios say themselves how long their runs may take.
#ifdef _WIN32
inline constexpr std::chrono::seconds kSuiteTimeLimit{180};
#else
inline constexpr std::chrono::seconds kSuiteTimeLimit{10};
#endif

/// For the runs whose tool prints megabytes, which the suite then compares,
/// escapes and quotes: up to 8.5 s alone under ThreadSanitizer (Debug), twice
/// that beside another scenario.
inline constexpr std::chrono::seconds kLargeOutputTimeLimit{40};

/// How to run golden_live once.
struct SuiteRunSetup {
  std::vector<std::string> arguments = {};  ///< golden_live's own command line
  /// The suite's executable: the one built over the project, or another.
  std::string suite_binary = GOLDEN_LIVE_BINARY;
  std::string vesk_binary = FAKE_VESK_BINARY;
  std::string fault = {};  ///< FAKE_VESK_FAULT; empty: a correct tool
  /// Further variables for the suite (and so for the tool).
  std::vector<std::pair<std::string, std::string>> environment = {};
  /// A run still going after this is killed, and its test fails saying so.
  std::chrono::seconds time_limit = kSuiteTimeLimit;
  /// A program and its words that start golden_live in their stead (such as
  /// setpriv, to run it as another user); empty: golden_live runs directly.
  std::vector<std::string> launcher = {};
  /// `--seal`, given first; empty: none, and the run seals where the
  /// system allows it, as users run it. fake_vesk says what it saw through
  /// files in the scenario's `record` and `outside` folders, which every
  /// run but an unsealed one is given as writable folders (`--writable`). A
  /// scenario of what only an unsealed run does says so, and gives "off".
  std::string seal = {};
};

/// One finished run of golden_live, with its console report read back.
struct SuiteRun : golden_live::ToolRun {
  SuiteReport report;
  std::chrono::milliseconds elapsed{};  ///< from start to end, as the caller saw it
  /// Killed at the run's own time limit (`SuiteRunSetup::time_limit`).
  bool timed_out() const { return end == golden_live::RunEnd::timed_out; }
};

#ifndef _WIN32
/// The launcher words that run golden_live as the user 'nobody' (setpriv),
/// after handing the scenario's folders to that user; or why that cannot be
/// done here (not root, no such user or program, the suite's files closed
/// to others), for the caller to skip on. `shell_first`, when given, is a
/// bash command run as root before privileges are dropped (a `ulimit`).
/// `own_user`: a user id of the scenario's own, which no account and no
/// other scenario uses, in place of nobody's, so that a process limit
/// counts this scenario's processes alone.
std::variant<std::vector<std::string>, std::string> as_nobody(const ScenarioFolders& folders,
                                                              const std::string& shell_first = {},
                                                              bool own_user = false);
#endif

/// Runs golden_live as a child: VESK_BINARY, FAKE_VESK_FAULT,
/// FAKE_VESK_RECORD_DIR, FAKE_VESK_OUTSIDE, GOLDEN_LIVE_STATE_DIR and
/// TMPDIR (on Windows also TMP and TEMP) are set on the child only, from
/// `setup` and `folders`, CI and GOLDEN_LIVE_UPDATE empty unless
/// `setup.environment` sets them, and it
/// runs in `folders.cwd()`. On Windows the CR before each line end of the
/// suite's output is left out.
SuiteRun run_suite(const SuiteRunSetup& setup, const ScenarioFolders& folders);

}  // namespace golden_live_faults
