#include "suite_run.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <variant>

#include "common/record_format.h"
#include "marked_processes.h"
#include "process/command.h"
#include "system/file_system.h"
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
  for (const fs::path& folder : {tmp(), record(), outside(), cwd()}) fs::create_directory(folder);
}

std::vector<std::string> ScenarioFolders::leftovers_in_tmp() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(tmp())) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::vector<std::string> ScenarioFolders::processes_left() const {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  std::vector<int> marked = processes_marked_with(marker());
  while (!marked.empty() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    marked = processes_marked_with(marker());
  }
  std::vector<std::string> left;
  for (const int pid : marked) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string command(std::istreambuf_iterator<char>(in), {});
    std::replace(command.begin(), command.end(), '\0', ' ');
    left.push_back(std::to_string(pid) + " " + command);
  }
  return left;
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
  command.args(setup.arguments)
      .env("VESK_BINARY", setup.vesk_binary)
      .env("FAKE_VESK_FAULT", setup.fault)
      .env("FAKE_VESK_RECORD_DIR", folders.record().string())
      .env("FAKE_VESK_OUTSIDE", folders.outside().string())
      .env("TMPDIR", folders.tmp().string())
      .current_dir(folders.cwd())
      .timeout(setup.time_limit);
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
  suite_run.report = parse_report(suite_run.stdout_bytes);
  if (suite_run.timed_out()) {
    ADD_FAILURE() << "golden_live timed out after " << setup.time_limit.count()
                  << " s and was killed; its report so far:\n"
                  << suite_run.stdout_bytes << suite_run.stderr_bytes;
  }
  return suite_run;
}

namespace {

// Why other users may not use `file` as `access` (S_IXOTH, S_IROTH) asks,
// or empty; judged by the permission bits alone.
std::string closed_to_others(const fs::path& file, mode_t access) {
  const auto mode_of = [](const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode : mode_t{0};
  };
  if ((mode_of(file) & access) != access) return file.string() + " is closed to other users";
  for (fs::path at = file.parent_path(); at != at.root_path(); at = at.parent_path()) {
    if ((mode_of(at) & S_IXOTH) == 0) return at.string() + " is closed to other users";
  }
  return {};
}

}  // namespace

std::variant<std::vector<std::string>, std::string> as_nobody(const ScenarioFolders& folders,
                                                              const std::string& shell_first) {
  if (::geteuid() != 0) return std::string("not root, so privileges cannot be dropped");
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return std::string("no user 'nobody' to run the suite as");
  const fs::path setpriv = "/usr/bin/setpriv";
  if (!fs::exists(setpriv)) return setpriv.string() + " (util-linux) is missing";
  const std::pair<fs::path, mode_t> needed[] = {
      {GOLDEN_LIVE_BINARY, S_IXOTH},
      {FAKE_VESK_BINARY, S_IXOTH},
      {fs::path(FAULTS_GOLDEN_DIR) / "list_empty.exitcode", S_IROTH}};
  for (const auto& [file, access] : needed) {
    if (std::string why = closed_to_others(file, access); !why.empty()) {
      return "'nobody' could not run the suite: " + why;
    }
  }
  for (const fs::path& folder :
       {folders.root(), folders.tmp(), folders.record(), folders.outside(), folders.cwd()}) {
    if (::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      return "chown " + folder.string() + ": " + std::strerror(errno);
    }
  }
  std::vector<std::string> launcher = {
      setpriv.string(), "--reuid=" + std::to_string(nobody->pw_uid),
      "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"};
  if (!shell_first.empty()) {
    // bash runs `shell_first` as root, then becomes setpriv, which becomes
    // golden_live ("$0" "$@").
    std::string script = shell_first + "; exec";
    for (const std::string& word : launcher) script += " '" + word + "'";
    script += " \"$0\" \"$@\"";
    launcher = {"/bin/bash", "-c", script};
  }
  return launcher;
}

}  // namespace golden_live_faults
