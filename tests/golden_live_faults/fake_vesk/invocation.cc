/*
 * Works out which known test case the running process stands for, from its arguments, its
 * environment and the files on disk. read_invocation fills an Invocation step by step and
 * classifies it last, because the classifier builds its paths from the fields already set.
 * Arguments alone settle most kinds; psyche-download and a bare pick-spec also depend on files.
 * The path helpers and the read and write functions are shared with the rest of the program.
 */
#include "fake_vesk/invocation.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

namespace fake_vesk {
namespace {

namespace fs = std::filesystem;

// A variable that is set but empty gives an empty path, not nullopt; only an unset one counts as
// absent.
std::optional<fs::path> environment_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return fs::path(value);
}

bool words_are(const Invocation& invocation, std::initializer_list<std::string_view> words) {
  // The 2 covers argv[0] and "live", so {"pulse-wait", "10"} needs exactly four arguments. The
  // size test comes first and keeps argv[1] in range.
  if (invocation.argv.size() != words.size() + 2 || invocation.argv[1] != "live") return false;
  std::size_t i = 2;
  for (const std::string_view word : words) {
    if (invocation.argv[i++] != word) return false;
  }
  return true;
}

// Which pick-spec situation the suite set up, from the files it wrote.
std::string pick_spec_kind(const Invocation& invocation) {
  const std::optional<std::string> registry = read_file(registry_file(invocation));
  if (!registry) return "pick_prompt_new";
  // With exceptions off, malformed JSON yields a discarded value, which fails the is_object test
  // below. An empty registry file therefore ends as "unrecognised", while a missing one is
  // "pick_prompt_new".
  const auto document = nlohmann::json::parse(*registry, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object() || !document.contains("ids") || !document["ids"].is_array())
    return "unrecognised";
  const std::size_t count = document["ids"].size();
  if (count == 3) return "pick_pick";
  if (count != 1) return "unrecognised";
  std::error_code ignored;
  // One id fits two cases; info.json in doyle's instance directory tells them apart.
  return fs::exists(instance_directory(invocation, "doyle") / "info.json", ignored)
             ? "pick_all_live"
             : "pick_auto";
}

std::string classify(const Invocation& invocation) {
  std::error_code ignored;
  if (words_are(invocation, {"list"})) return "list_empty";
  if (words_are(invocation, {"list-psyches"})) return "list_psyches_empty";
  if (words_are(invocation, {"foobar"})) return "unknown_cmd";
  if (words_are(invocation, {"pulse-wait", "10"})) return "pulse_wait_too_short";
  if (words_are(invocation, {"psyche-download", "testid"})) {
    return fs::exists(context_file(invocation), ignored) ? "psyche_download_exists"
                                                         : "psyche_download_none";
  }
  if (words_are(invocation, {"clear-psyche", "testid"})) return "clear_psyche_none";
  if (words_are(invocation, {"context-save", "testid", "inline-summary"})) return "context_save";
  if (words_are(invocation, {"fork", "ghost-src", "ghost-new"})) return "fork_no_context";
  if (words_are(invocation, {"fork", "../etc/passwd", "safe-new"})) return "fork_invalid_src";
  if (words_are(invocation, {"pick-spec", "--resolve", "../etc/passwd"})) return "pick_resolve";
  if (words_are(invocation, {"pick-spec"})) return pick_spec_kind(invocation);
  return "unrecognised";
}

}  // namespace

Invocation read_invocation(int argc, char** argv) {
  Invocation invocation;
  invocation.argv.assign(argv, argv + argc);
  std::error_code ignored;
  invocation.cwd = fs::current_path(ignored);
  invocation.home = environment_path("HOME");
  invocation.qel_home = environment_path("QEL_HOME");
  // Must stay last: classify reads argv, cwd and qel_home.
  invocation.kind = classify(invocation);
  return invocation;
}

fs::path context_file(const Invocation& invocation) {
  // Without QEL_HOME the path is relative, so it resolves against the current directory.
  return invocation.qel_home.value_or("") / "psyches" / "tracked" / "agents" / "testid" /
         "live_context.md";
}

fs::path registry_file(const Invocation& invocation) {
  return invocation.cwd / ".claude" / "LIVE_AGENT_IDS.json";
}

fs::path instance_directory(const Invocation& invocation, std::string_view agent) {
  return invocation.qel_home.value_or("") / "veskery" / agent;
}

std::optional<std::string> read_file(const fs::path& path) {
  std::error_code error;
  // Directories and missing paths stop here without throwing. An empty regular file still returns
  // an empty string.
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_file(const fs::path& path, std::string_view bytes) {
  std::error_code error;
  // The error is not checked here, since a missing parent makes the open fail and the stream then
  // reports false.
  fs::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace fake_vesk
