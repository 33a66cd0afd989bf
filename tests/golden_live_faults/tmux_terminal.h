#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace golden_live_faults {

/// A real terminal for one test: a tmux server of its own, on a socket in
/// the test's folder, with one pane of a fixed size that stays on screen
/// after its program ends, so that the last screen can be read. The server
/// and what runs in it end with the object.
class TmuxTerminal {
 public:
  /// Why no such terminal can be had here (tmux is not installed), or empty.
  static std::string unavailable();

  /// `folder` must exist and be short enough for a socket's path.
  TmuxTerminal(const std::filesystem::path& folder, int columns, int rows);
  TmuxTerminal(const TmuxTerminal&) = delete;
  TmuxTerminal& operator=(const TmuxTerminal&) = delete;
  ~TmuxTerminal();

  /// The words that start the program given after them in the pane, with
  /// the caller's environment, and return as soon as it has started
  /// (`SuiteRunSetup::launcher`).
  std::vector<std::string> launcher() const;
  /// What the pane shows now, one line a row; with `history`, also the
  /// lines that scrolled off above it.
  std::string screen(bool history = false) const;
  /// The program's exit status once it and the pane have ended, as the
  /// pane's last line says it; none while they run.
  std::optional<int> exit_status() const;
  /// Types Ctrl-C into the pane: its terminal sends SIGINT to the program.
  void interrupt() const;
  /// Types `text` into the pane as it is, then Enter.
  void type_line(const std::string& text) const;

 private:
  // Runs tmux on this terminal's server with `words`; its stdout, or throws
  // with its stderr.
  std::string tmux(const std::vector<std::string>& words) const;

  std::filesystem::path socket_;
  std::filesystem::path config_;
  int columns_;
  int rows_;
};

}  // namespace golden_live_faults
