#include "tmux_terminal.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "process/command.h"
#include "system/paths.h"

namespace golden_live_faults {
namespace {

// The one pane's session.
constexpr const char* kSession = "progress";

// The pane runs the program under a shell that says last how it exited:
// tmux's own word on a pane's status is lost now and then (a pane whose
// program ends while tmux waits for utempter is never reaped). The shell
// outlives an interrupt typed into the pane, which reaches it too.
constexpr std::string_view kExitLine = "the program exited with ";

}  // namespace

std::string TmuxTerminal::unavailable() {
  if (std::string(TMUX_BINARY).empty()) {
    return "tmux is not installed (scripts/install-deps.sh installs it)";
  }
  return {};
}

TmuxTerminal::TmuxTerminal(const std::filesystem::path& folder, int columns, int rows)
    : socket_(folder / "tmux.socket"),
      config_(folder / "tmux.conf"),
      columns_(columns),
      rows_(rows) {
  // No status bar: the pane is the whole terminal. The pane stays when its
  // program ends, showing its last screen.
  std::ofstream config(config_);
  config << "set -g status off\nset -g remain-on-exit on\nset -g history-limit 10000\n";
  if (!config.flush()) throw std::runtime_error("cannot write " + config_.string());
}

TmuxTerminal::~TmuxTerminal() {
  // A server that never started has nothing to end.
  (void)golden_live::Command(TMUX_BINARY)
      .args({"-S", golden_live::path_to_utf8(socket_), "kill-server"})
      .timeout(std::chrono::seconds(10))
      .run();
}

std::vector<std::string> TmuxTerminal::launcher() const {
  std::vector<std::string> words = {TMUX_BINARY, "-S", golden_live::path_to_utf8(socket_), "-f",
                                    golden_live::path_to_utf8(config_)};
  words.insert(words.end(), {"new-session", "-d", "-s", kSession, "-x", std::to_string(columns_),
                             "-y", std::to_string(rows_), "--"});
  words.insert(
      words.end(),
      {"/bin/sh", "-c", "trap : INT; \"$@\"; echo \"" + std::string(kExitLine) + "$?\"", "sh"});
  return words;
}

std::string TmuxTerminal::screen(bool history) const {
  std::vector<std::string> words = {"capture-pane", "-p", "-t", kSession};
  if (history) words.insert(words.end(), {"-S", "-"});
  return tmux(words);
}

std::optional<int> TmuxTerminal::exit_status() const {
  // Dead: its terminal is closed, by the shell and the program alike.
  if (tmux({"display-message", "-p", "-t", kSession, "#{pane_dead}"}) != "1\n") {
    return std::nullopt;
  }
  const std::string last = screen(true);
  const std::size_t at = last.rfind(kExitLine);
  if (at == std::string::npos) {
    throw std::runtime_error("the pane ended without saying how its program exited:\n" + last);
  }
  return std::stoi(last.substr(at + kExitLine.size()));
}

void TmuxTerminal::interrupt() const { tmux({"send-keys", "-t", kSession, "C-c"}); }

void TmuxTerminal::type_line(const std::string& text) const {
  tmux({"send-keys", "-t", kSession, "-l", text});
  tmux({"send-keys", "-t", kSession, "Enter"});
}

std::string TmuxTerminal::tmux(const std::vector<std::string>& words) const {
  auto run = golden_live::Command(TMUX_BINARY)
                 .args({"-S", golden_live::path_to_utf8(socket_)})
                 .args(words)
                 .timeout(std::chrono::seconds(10))
                 .run();
  if (!run) throw std::runtime_error("cannot run tmux: " + run.error());
  if (run->exit_code != 0) {
    throw std::runtime_error("tmux " + words.front() + " failed: " + run->stderr_text());
  }
  return run->stdout_text();
}

}  // namespace golden_live_faults
