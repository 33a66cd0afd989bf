#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace golden_live::harness {

/// What the command line sets for every case of one run. Built before the
/// first case starts and only read afterwards, so cases on several threads
/// share it without locking.
struct SuiteSettings {
  /// How long one run of the tool may take; none: no limit.
  std::optional<std::chrono::milliseconds> time_limit = std::chrono::seconds(600);
  /// How many bytes of each stream of the tool are kept.
  std::size_t max_output = std::size_t{64} << 20;
  /// A failing case keeps its sandbox, with what the tool printed in it.
  bool keep_failed = false;
  /// A failed check against a golden file rewrites the file instead.
  bool bless = false;
  /// Where sandbox homes are made; empty: the system's temporary directory.
  std::filesystem::path sandbox_parent;
};

/// The case that runs on one thread: the settings of its run, and the lines
/// it adds to its report besides its verdict (where a kept sandbox is, which
/// golden file was rewritten). Owned by the case runner, one per case.
class CaseContext {
 public:
  CaseContext(const SuiteSettings& settings, std::string_view case_name)
      : settings_(settings), case_name_(case_name) {}
  CaseContext(const CaseContext&) = delete;
  CaseContext& operator=(const CaseContext&) = delete;

  const SuiteSettings& settings() const { return settings_; }
  const std::string& case_name() const { return case_name_; }

  /// Adds a line to the case's report, shown whether it passed or failed.
  void add_note(std::string line) { notes_.push_back(std::move(line)); }
  /// Hands the notes over to the case's outcome.
  std::vector<std::string> take_notes() { return std::move(notes_); }

 private:
  const SuiteSettings& settings_;
  std::string case_name_;
  std::vector<std::string> notes_;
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

}  // namespace golden_live::harness
