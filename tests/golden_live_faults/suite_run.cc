#include "suite_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "common/record_format.h"
#include "marked_processes.h"
#include "process/command.h"
#include "system/file_system.h"
#include "system/paths.h"
#include "test_support/file_contents.h"

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;

}  // namespace

const std::vector<std::string>& all_case_names() {
  // Asked of the suite itself, once: a case added to it is known here
  // without an edit.
  static const std::vector<std::string> names = [] {
    auto listed = golden_live::Command(GOLDEN_LIVE_BINARY).arg("--list").run();
    if (!listed || listed->exit_code != 0) {
      throw std::runtime_error(
          std::string(GOLDEN_LIVE_BINARY) + " --list failed" +
          (listed ? ": " + std::string(listed->stderr_bytes) : ": " + listed.error()));
    }
    std::vector<std::string> out;
    const std::string_view text = listed->stdout_bytes;
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view line = text.substr(start, end - start);
      start = end + 1;
      // Only lines holding ": test" count, cut at the last one: "golden_a: test" gives "golden_a",
      // and other lines are passed over.
      if (const std::size_t colon = line.rfind(": test"); colon != std::string_view::npos) {
        out.emplace_back(line.substr(0, colon));
      }
    }
    if (out.empty()) throw std::runtime_error(std::string(GOLDEN_LIVE_BINARY) + " lists no case");
    return out;
  }();
  return names;
}

std::size_t case_count() { return all_case_names().size(); }

std::string golden_name_of(const std::string& case_name) {
  const std::string prefix = "golden_";
  if (case_name.compare(0, prefix.size(), prefix) != 0)
    throw std::invalid_argument(case_name + " is not a golden case");
  return case_name.substr(prefix.size());
}

// A parser of its own, not the suite's: these tests must not share the code
// they check.
int golden_exit_code(const std::string& golden_name) {
  return std::stoi(file_contents(fs::path(FAULTS_GOLDEN_DIR) / (golden_name + ".exitcode")));
}

std::string golden_stdout(const std::string& golden_name) {
  return file_contents(fs::path(FAULTS_GOLDEN_DIR) / (golden_name + ".stdout"));
}

ScenarioFolders::ScenarioFolders() : root_(golden_live::temp_directory_or_fail()) {
  for (const fs::path& folder : {tmp(), record(), outside(), cwd(), state()}) {
    fs::create_directory(folder);
  }
}

std::vector<std::string> ScenarioFolders::leftovers_in_tmp() const { return leftovers_in(tmp()); }

std::vector<std::string> ScenarioFolders::sandboxes_left() const {
  std::vector<std::string> names = leftovers_in_tmp();
  std::erase_if(names, [](const std::string& name) { return !name.starts_with("golden_live-"); });
  return names;
}

bool ScenarioFolders::registry_holds_a_run() const {
  for (const fs::directory_entry& entry : fs::directory_iterator(tmp())) {
    if (golden_live::path_to_utf8(entry.path().filename()).starts_with(".golden_live-runs-") &&
        !fs::is_empty(entry.path())) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> leftovers_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = golden_live::path_to_utf8(entry.path().filename());
    // The registry of runs stays between runs; an entry in it does not.
    if (name.starts_with(".golden_live-runs-") && fs::is_empty(entry.path())) continue;
    names.push_back(name);
  }
  return names;
}

KeptHome kept_home(const ScenarioFolders& folders) {
  KeptHome kept;
  int homes = 0;
  int evidence = 0;
  for (const std::string& name : folders.leftovers_in_tmp()) {
    const bool is_evidence = name.find(".evidence-") != std::string::npos;
    (is_evidence ? kept.evidence : kept.home) = folders.tmp() / golden_live::path_from_utf8(name);
    ++(is_evidence ? evidence : homes);
  }
  if (homes != 1) kept.home.clear();
  if (evidence != 1) kept.evidence.clear();
  return kept;
}

std::optional<std::map<std::string, std::string>> ScenarioFolders::record_of(
    const std::string& kind) const {
  const fs::path path = record() / (kind + ".record");
  std::error_code error;
  if (!fs::exists(path, error)) return std::nullopt;
  return parse_record(file_contents(path));
}

SuiteRun run_suite(const SuiteRunSetup& setup, const ScenarioFolders& folders) {
  // A launcher (such as a time-limiting wrapper) runs golden_live as its own
  // child: its words come first.
  const bool launched = !setup.launcher.empty();
  golden_live::Command command(launched ? setup.launcher.front() : setup.suite_binary);
  if (launched) {
    command.args(std::vector<std::string>(setup.launcher.begin() + 1, setup.launcher.end()))
        .arg(setup.suite_binary);
  }
  if (!setup.seal.empty()) command.arg("--seal").arg(setup.seal);
  using golden_live::path_to_utf8;
  // What the fake says (records, markers) it writes into these two.
  if (setup.seal != "off") {
    for (const fs::path& folder : {folders.record(), folders.outside()}) {
      command.arg("--writable").arg(path_to_utf8(folder));
    }
  }
  command.args(setup.arguments)
      .env("VESK_BINARY", setup.vesk_binary)
      .env("FAKE_VESK_FAULT", setup.fault)
      .env("FAKE_VESK_RECORD_DIR", path_to_utf8(folders.record()))
      .env("FAKE_VESK_OUTSIDE", path_to_utf8(folders.outside()))
      // Each scenario's record of failed cases is its own.
      .env("GOLDEN_LIVE_STATE_DIR", path_to_utf8(folders.state()))
      .env("TMPDIR", path_to_utf8(folders.tmp()))
      // Whether the machine that runs the scenarios is a CI job does not
      // change what they bless; a scenario of CI sets these itself.
      .env("CI", "")
      .env("GOLDEN_LIVE_UPDATE", "")
      .current_dir(folders.cwd())
      .timeout(setup.time_limit);
#ifdef _WIN32
  // Where Windows looks for the temporary folder (GetTempPathW).
  command.env("TMP", path_to_utf8(folders.tmp())).env("TEMP", path_to_utf8(folders.tmp()));
#endif
  for (const auto& [name, value] : setup.environment) command.env(name, value);

  // The marker every process of this run carries, through the environment.
  const MarkedProcessKiller stragglers(
      folders.marker(),
      std::chrono::steady_clock::now() + setup.time_limit + std::chrono::seconds(2));
  const auto start = std::chrono::steady_clock::now();
  common::Expected<golden_live::ToolRun> run = command.run();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (!run) throw std::runtime_error("cannot run golden_live: " + run.error());
  SuiteRun suite_run{std::move(run).value(), {}, {}};
  suite_run.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed);
#ifdef _WIN32
  // The suite's console report goes through the C runtime's text mode, which
  // writes each line end as CR LF; the report is read without the CRs.
  for (golden_live::CapturedBytes* stream : {&suite_run.stdout_bytes, &suite_run.stderr_bytes}) {
    std::string text(*stream);
    std::erase(text, '\r');
    *stream = std::move(text);
  }
#endif
  suite_run.report = parse_report(suite_run.stdout_bytes);
  if (suite_run.timed_out()) {
    ADD_FAILURE() << "golden_live timed out after " << setup.time_limit.count()
                  << " s and was killed; its report so far:\n"
                  << suite_run.stdout_bytes << suite_run.stderr_bytes;
  }
  return suite_run;
}

}  // namespace golden_live_faults
