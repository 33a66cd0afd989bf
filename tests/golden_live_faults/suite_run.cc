#include "suite_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <variant>

#include "common/record_format.h"
#include "process/process.h"
#include "sandbox/remove_tree.h"
#include "system/unique_directory.h"

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;

std::string read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

const std::vector<std::string>& all_case_names() {
  static const std::vector<std::string> names = {
      "fork_invalid_src_id_rejected",
      "fork_no_context_exits_1",
      "golden_clear_psyche_none",
      "golden_context_save",
      "golden_list_empty",
      "golden_list_psyches_empty",
      "golden_psyche_download_exists",
      "golden_psyche_download_none",
      "golden_pulse_wait_too_short",
      "golden_unknown_cmd",
      "pick_spec_all_online_agents_emits_all_live",
      "pick_spec_one_offline_agent_emits_auto",
      "pick_spec_resolve_invalid_id_returns_error",
      "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
      "pick_spec_zero_agents_emits_prompt_new",
  };
  return names;
}

std::string golden_name_of(const std::string& case_name) {
  const std::string prefix = "golden_";
  if (case_name.compare(0, prefix.size(), prefix) != 0)
    throw std::invalid_argument(case_name + " is not a golden case");
  return case_name.substr(prefix.size());
}

int golden_exit_code(const std::string& golden_name) {
  return std::stoi(read_whole_file(fs::path(FAULTS_GOLDEN_DIR) / (golden_name + ".exitcode")));
}

std::string golden_stdout(const std::string& golden_name) {
  return read_whole_file(fs::path(FAULTS_GOLDEN_DIR) / (golden_name + ".stdout"));
}

ScenarioFolders::ScenarioFolders() {
  auto created = golden_live::create_unique_directory(fs::temp_directory_path());
  if (auto* why = std::get_if<std::string>(&created)) throw std::runtime_error(*why);
  root_ = std::get<fs::path>(std::move(created));
  for (const fs::path& folder : {tmp(), record(), outside(), cwd()}) fs::create_directory(folder);
}

ScenarioFolders::~ScenarioFolders() { golden_live::remove_tree(root_); }

std::vector<std::string> ScenarioFolders::leftovers_in_tmp() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(tmp())) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::vector<std::string> ScenarioFolders::processes_left() const {
  const std::string entry = marker();
  const auto carriers = [&] {
    std::vector<std::string> found;
    std::error_code error;
    for (const fs::directory_entry& process : fs::directory_iterator("/proc", error)) {
      const std::string pid = process.path().filename().string();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      // Unreadable (another user's, or gone meanwhile) and zombies, whose
      // environment reads empty, carry nothing.
      std::ifstream environ(process.path() / "environ", std::ios::binary);
      std::string variables(std::istreambuf_iterator<char>(environ), {});
      bool carries = false;
      for (std::size_t at = 0; at < variables.size() && !carries;) {
        const std::size_t end = std::min(variables.find('\0', at), variables.size());
        carries = variables.compare(at, end - at, entry) == 0;
        at = end + 1;
      }
      if (!carries) continue;
      std::ifstream cmdline(process.path() / "cmdline", std::ios::binary);
      std::string command(std::istreambuf_iterator<char>(cmdline), {});
      std::replace(command.begin(), command.end(), '\0', ' ');
      found.push_back(pid + " " + command);
    }
    return found;
  };
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  std::vector<std::string> found = carriers();
  while (!found.empty() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    found = carriers();
  }
  return found;
}

std::optional<std::map<std::string, std::string>> ScenarioFolders::record_of(
    const std::string& kind) const {
  const fs::path path = record() / (kind + ".record");
  std::error_code error;
  if (!fs::exists(path, error)) return std::nullopt;
  return parse_record(read_whole_file(path));
}

SuiteRun run_suite(const SuiteRunSetup& setup, const ScenarioFolders& folders) {
  golden_live::ProcessSetup process;
  process.program = GOLDEN_LIVE_BINARY;
  process.arguments = setup.arguments;
  if (!setup.shell_script.empty()) {
    process.program = "/bin/bash";
    process.arguments = {"-c", setup.shell_script, GOLDEN_LIVE_BINARY};
    process.arguments.insert(process.arguments.end(), setup.arguments.begin(),
                             setup.arguments.end());
  }
  process.environment_overrides = {
      {"GOLDEN_LIVE_FAULTS_MARKER", folders.root().string()},
      {"VESK_BINARY", setup.vesk_binary},
      {"FAKE_VESK_FAULT", setup.fault},
      {"FAKE_VESK_RECORD_DIR", folders.record().string()},
      {"FAKE_VESK_OUTSIDE", folders.outside().string()},
      {"TMPDIR", folders.tmp().string()},
  };
  for (const auto& [name, value] : setup.environment) {
    auto& overrides = process.environment_overrides;
    const auto same = std::find_if(overrides.begin(), overrides.end(),
                                   [&](const auto& existing) { return existing.first == name; });
    if (same != overrides.end()) {
      same->second = value;
    } else {
      overrides.emplace_back(name, value);
    }
  }
  process.working_directory = folders.cwd();
  process.time_limit = setup.time_limit;

  const auto start = std::chrono::steady_clock::now();
  auto outcome = golden_live::run_process(process);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (auto* error = std::get_if<golden_live::StartError>(&outcome)) {
    throw std::runtime_error("cannot run golden_live: " + error->description);
  }
  auto& result = std::get<golden_live::ProcessResult>(outcome);
  SuiteRun run;
  run.exit_status = result.exit_code;
  run.timed_out = result.timed_out;
  run.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed);
  run.out = std::move(result.stdout_bytes);
  run.err = std::move(result.stderr_bytes);
  run.report = parse_report(run.out);
  if (run.timed_out) {
    ADD_FAILURE() << "golden_live timed out after " << setup.time_limit.count()
                  << " ms and was killed; its report so far:\n"
                  << run.out << run.err;
  }
  return run;
}

}  // namespace golden_live_faults
