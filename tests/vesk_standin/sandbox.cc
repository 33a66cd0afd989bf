/*
 * Gives each test a throw-away home folder, seeds it with the files the tool reads, and runs the
 * tool there as a child process. The seeding methods all go through `write_file`, which makes
 * missing folders, so they can be called in any order, but before the `live` run meant to see
 * their files. The text builders only return strings for a test to pass to them.
 */
#include "sandbox.h"

#include <chrono>
#include <fstream>
#include <stdexcept>

#include "sandbox/live_command.h"
#include "sandbox/run_or_fail.h"
#include "system/paths.h"
#include "vesk/timestamp.h"

namespace vesk_test {

std::filesystem::path vesk_binary() { return VESK_STANDIN_BINARY; }

std::filesystem::path golden_dir() { return GOLDEN_LIVE_DIR; }

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  // A failed open sets the stream's fail state and turns the write into a no-op, so the one check
  // below covers both.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Sandbox::Sandbox() {
  write_file(home() / ".claude" / "settings.json", "{}");
  // `live` uses this folder as the child's working directory, so it must exist even when no
  // registry is written.
  std::filesystem::create_directories(repo());
}

std::filesystem::path Sandbox::context_file(const std::string& id) const {
  return qel() / "psyches" / "tracked" / "agents" / id / "live_context.md";
}

ToolRun run_to_end(const golden_live::Command& command) {
  return golden_live::run_or_fail(command, "cannot run " + command.setup().program);
}

ToolRun Sandbox::live(const std::vector<std::string>& args) const {
  return run_to_end(golden_live::live_command(home(), golden_live::path_to_utf8(vesk_binary()))
                        .args(args)
                        .current_dir(repo()));
}

void Sandbox::save_context(const std::string& id, std::string_view text) const {
  write_file(context_file(id), text);
}

void Sandbox::write_registry(std::string_view json) const {
  write_file(repo() / ".claude" / "LIVE_AGENT_IDS.json", json);
}

void Sandbox::write_instance(const std::string& id, std::string_view info_json) const {
  write_file(qel() / "veskery" / id / "ready", "");
  write_file(qel() / "veskery" / id / "info.json", info_json);
}

std::string registry_json(const std::vector<std::pair<std::string, std::string>>& agents,
                          const std::string& last_used) {
  std::string json = R"({"version":2,"ids":[)";
  for (std::size_t i = 0; i < agents.size(); ++i) {
    if (i > 0) json += ",";
    // Values go in unescaped, so they must hold no quotes or backslashes. One pair (a, T) gives
    // {"id":"a","last_active":"T"}; no pairs leave "ids":[].
    json += R"({"id":")" + agents[i].first + R"(","last_active":")" + agents[i].second + R"("})";
  }
  return json + R"(],"last_used":")" + last_used + R"("})";
}

std::string timestamp_ago(long long seconds_ago) {
  // Floored to whole seconds before subtracting: 90 at 14:00:00.7 gives 13:58:30. A negative
  // argument gives a future time.
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  return vesk::format_timestamp(now - std::chrono::seconds{seconds_ago});
}

}  // namespace vesk_test
