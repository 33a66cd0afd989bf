#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/live_sandboxes.h"
#include "system/tool_location.h"
#include "text/patterns.h"

namespace golden_live {

class SealedRun;

/// What --keep-failed keeps of a case beside its sandbox home: a folder of
/// the suite's, made after the tool's run, and the files written there.
struct KeptEvidence {
  std::filesystem::path home;        ///< the sandbox home the folder goes beside
  std::filesystem::path folder;      ///< empty until made
  std::vector<std::string> written;  ///< the names of the files written there, in order
};

/// How a case reads its golden text files and texts: with patterns
/// whatever their first line says (a case file's `redactions = true`), and
/// the redactions it declares besides the shared ones.
struct CasePatterns {
  bool opted_in = false;
  std::vector<Redaction> redactions;
};

/// What the command line sets for every case of one run. Built before the
/// first case starts and only read afterwards, so cases on several threads
/// share it without locking.
struct SuiteSettings {
  /// How long one run of the tool may take; none: no limit.
  std::optional<std::chrono::milliseconds> time_limit = std::chrono::seconds(600);
  /// A case still running after this long is named on the report, once.
  std::chrono::milliseconds still_running_after = std::chrono::seconds(60);
  /// How many bytes of each stream of the tool are kept.
  std::size_t max_output = std::size_t{64} << 20;
  /// A failing case keeps its sandbox, with what the tool printed in it.
  bool keep_failed = false;
  /// A failed check against a golden file rewrites the file instead.
  bool bless = false;
  /// A failed check against a golden file writes what the tool did as the
  /// file's pending `.new` (`--pending`), and fails as always.
  bool pending = false;
  /// Where pending files go (`--pending=DIR`); empty: beside the golden files.
  std::filesystem::path pending_directory;
  /// Where sandbox homes are made; empty: the system's temporary directory.
  std::filesystem::path sandbox_parent;
  /// The run's owner, named by its sandboxes (`sandbox_prefix`), so that a
  /// later run can clear them should this one be killed; 0: not named.
  int sandbox_owner = 0;
  /// The project whose golden files are read, and the default tool.
  ProjectSettings project;
  /// The run's seal, when the run is sealed: each run of the tool gets its
  /// plan. None: tools are contained by process group only.
  const SealedRun* sealed_run = nullptr;
  /// The run's record of the homes that exist, which each home joins while
  /// it lives; none: not recorded.
  LiveSandboxes* live_sandboxes = nullptr;
  /// A debugger or tracer that the tool runs under (`--debugger`,
  /// `--tracer`): its words, its program by its full path; empty: none. The
  /// run then has no time limit.
  std::vector<std::string> run_under;
  /// `run_under` is a debugger: the tool shares the terminal, so the checks
  /// of its streams are not made, and its sandbox is kept.
  bool debugger = false;
  /// Where each line the tool prints goes as it prints it, with the case's
  /// name (`--no-capture`); none: nowhere but the capture.
  std::function<void(std::string_view case_name, std::string_view line)> live_output;
};

/// The case that runs on one thread: the settings of its run, whether the
/// run is being stopped, and the lines it adds to its report besides its
/// verdict (where a kept sandbox is, which golden file was rewritten). Owned
/// by the case runner, one per case.
class CaseContext {
 public:
  CaseContext(const SuiteSettings& settings, std::string_view case_name,
              std::stop_token run_stop = {})
      : settings_(settings),
        case_name_(case_name),
        run_stop_(std::move(run_stop)),
        started_(std::chrono::system_clock::now()) {}
  CaseContext(const CaseContext&) = delete;
  CaseContext& operator=(const CaseContext&) = delete;

  const SuiteSettings& settings() const { return settings_; }
  const std::string& case_name() const { return case_name_; }
  /// Stop is requested when the run is interrupted or its report can no
  /// longer be written: a run of the tool then kills what it started and
  /// returns at once.
  const std::stop_token& run_stop() const { return run_stop_; }

  /// When the case started: the earliest instant `[NOW]` stands for.
  std::chrono::system_clock::time_point started() const { return started_; }

  /// Records the case's sandbox home, which `[SANDBOX]` stands for.
  void set_sandbox_home(std::filesystem::path home) { sandbox_home_ = std::move(home); }
  /// The case's sandbox home; empty before it has one.
  const std::filesystem::path& sandbox_home() const { return sandbox_home_; }

  /// Sets how the case reads its golden text files and texts.
  void set_patterns(CasePatterns patterns) { patterns_ = std::move(patterns); }
  const CasePatterns& patterns() const { return patterns_; }

  /// Adds a line to the case's report, shown whether it passed or failed.
  void add_note(std::string line) { notes_.push_back(std::move(line)); }
  /// Hands the notes over to the case's outcome.
  std::vector<std::string> take_notes() { return std::move(notes_); }

  /// Adds the report line of a golden file the case rewrote under --bless;
  /// the run's summary counts these.
  void add_blessed_file(std::string line) {
    add_note(std::move(line));
    ++blessed_files_;
  }
  /// How many golden files the case rewrote.
  std::size_t blessed_files() const { return blessed_files_; }

  /// Records that the case compared the tool with the golden file `name`
  /// (a file name in the golden directory), whether it agreed or not.
  void add_golden_file_read(std::string name) { golden_files_read_.push_back(std::move(name)); }
  /// Hands the names of the golden files it read over to the case's outcome.
  std::vector<std::string> take_golden_files_read() { return std::move(golden_files_read_); }

  /// Adds a line that leads back to the failure (a kept sandbox's script),
  /// shown after the failure's message.
  void add_rerun_line(std::string line) { rerun_lines_.push_back(std::move(line)); }
  /// Hands those lines over to the case's outcome.
  std::vector<std::string> take_rerun_lines() { return std::move(rerun_lines_); }

  /// Adds a line naming what a sealed tool wrote outside its sandbox: the
  /// case fails, these lines after its own message.
  void add_outside_write(std::string line) { outside_writes_.push_back(std::move(line)); }
  /// Hands those lines over to the case's outcome.
  std::vector<std::string> take_outside_writes() { return std::move(outside_writes_); }

  /// Under --keep-failed: what the tool prints is kept, after each run,
  /// beside the sandbox home `home` (the case's last made; a case has one),
  /// as evidence should the home be kept.
  void keep_evidence_for(std::filesystem::path home) {
    evidence_ = KeptEvidence{std::move(home), {}, {}};
  }
  /// The case's evidence; none when it keeps none.
  std::optional<KeptEvidence>& evidence() { return evidence_; }

  /// Records the sandbox home the case keeps (--keep-failed).
  void set_kept_sandbox(std::string path) { kept_sandbox_ = std::move(path); }
  /// The home the case keeps; empty: none.
  const std::string& kept_sandbox() const { return kept_sandbox_; }

  /// Adds a warning about what the case leaves behind (a sandbox that could
  /// not be removed), reported on stderr; the verdict stands.
  void add_warning(std::string line) { warnings_.push_back(std::move(line)); }
  /// Hands the warnings over to the case's outcome.
  std::vector<std::string> take_warnings() { return std::move(warnings_); }

 private:
  const SuiteSettings& settings_;
  std::string case_name_;
  std::stop_token run_stop_;
  std::chrono::system_clock::time_point started_;
  std::filesystem::path sandbox_home_;
  CasePatterns patterns_;
  std::vector<std::string> notes_;
  std::size_t blessed_files_ = 0;
  std::vector<std::string> golden_files_read_;
  std::vector<std::string> warnings_;
  std::vector<std::string> rerun_lines_;
  std::vector<std::string> outside_writes_;
  std::optional<KeptEvidence> evidence_;
  std::string kept_sandbox_;
};

/// The context of the case running on the calling thread. Outside any case
/// (a unit test calling a case's helpers directly) a context of default
/// settings that belongs to the thread.
CaseContext& current_case();

/// Makes `context` the calling thread's current case while it lives.
class CurrentCaseScope {
 public:
  explicit CurrentCaseScope(CaseContext& context);
  CurrentCaseScope(const CurrentCaseScope&) = delete;
  CurrentCaseScope& operator=(const CurrentCaseScope&) = delete;
  ~CurrentCaseScope();

 private:
  CaseContext* previous_;
};

}  // namespace golden_live
