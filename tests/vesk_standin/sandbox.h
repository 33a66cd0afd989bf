#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/agent_registry.h"
#include "process/command.h"
#include "process/tool_run.h"
#include "sandbox/temp_directory.h"
#include "test_support/file_contents.h"

namespace vesk_test {

using golden_live::ToolRun;

/// Path of the built stand-in tool.
std::filesystem::path vesk_binary();

/// Runs `command` to its end; a tool that cannot be started fails the test
/// with the reason.
ToolRun run_to_end(const golden_live::Command& command);

/// Folder of the golden files the tool's project ships.
std::filesystem::path golden_dir();

/// A throw-away home for one test: <home>/.claude/settings.json and an empty project folder
/// <home>/repo. The tool runs as a child with HOME, USERPROFILE and QEL_HOME (= <home>/.qel)
/// pointing here and <home>/repo as its working folder.
class Sandbox {
 public:
  Sandbox();

  const std::filesystem::path& home() const { return dir_.path(); }
  std::filesystem::path repo() const { return home() / "repo"; }
  std::filesystem::path qel() const { return home() / ".qel"; }
  std::filesystem::path context_file(const std::string& id) const;

  /// Runs `vesk live <args...>` to its end, started as golden_live starts it.
  ToolRun live(const std::vector<std::string>& args) const;

  /// Seeds the saved context of `id`.
  void save_context(const std::string& id, std::string_view text) const;
  /// Writes <repo>/.claude/LIVE_AGENT_IDS.json.
  void write_registry(std::string_view json) const;
  /// Writes a running-instance record: an empty `ready`, then info.json.
  void write_instance(const std::string& id, std::string_view info_json) const;

 private:
  golden_live::TempDirectory dir_ = golden_live::temp_directory_or_fail();
};

/// Creates missing parents, then writes `content` as the whole file. Throws on failure.
void write_file(const std::filesystem::path& path, std::string_view content);
/// The whole file as bytes, by the suite's reader; throws when it cannot be read.
using test_support::file_contents;

/// A compact registry, version 2, listing (id, last_active) pairs in the order given.
std::string registry_json(const std::vector<std::pair<std::string, std::string>>& agents,
                          const std::string& last_used);
/// An info.json for a live instance of an agent run by a given process: the
/// suite's own fixture writer, so the two cannot drift apart.
using golden_live::running_instance_record;
/// The UTC timestamp `seconds_ago` before now, "%Y-%m-%dT%H:%M:%SZ".
std::string timestamp_ago(long long seconds_ago);

}  // namespace vesk_test
