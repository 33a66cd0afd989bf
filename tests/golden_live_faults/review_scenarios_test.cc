// Reviewing what --pending left, from outside: review on a real terminal
// (tmux) takes a, r, s and q for each pending file; accept and reject do
// the same without a terminal, for the cases a filter selects; a pending
// file whose case is gone is named and never accepted; links are never
// written through, and no half-written golden file is left.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "case_file_project.h"
#include "suite_run.h"
#include "tmux_terminal.h"

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// A project whose four golden files the stand-in disagrees with, after a
// --pending run: four .new files, and one of a case that no longer exists.
struct PendingProject {
  fs::path root;
  fs::path golden;
  std::map<std::string, std::string> stale = {
      {"context_save.exitcode", "9\n"},
      {"list_empty.stdout", "stale\n"},
      {"psyche_download_none.exitcode", "0\n"},
      {"pulse_wait_too_short.exitcode", "0\n"},
  };
};

SuiteRun suite(const fs::path& root, const ScenarioFolders& folders, std::vector<std::string> words,
               std::vector<std::string> launcher = {}) {
  words.insert(words.begin() + (words.empty() ? 0 : 1), {"--project-root", root.string()});
  return run_suite({.arguments = std::move(words),
                    .vesk_binary = VESK_STANDIN_BINARY,
                    .launcher = std::move(launcher)},
                   folders);
}

PendingProject pending_project(const ScenarioFolders& folders,
                               const std::string& pending_folder = {}) {
  PendingProject project;
  project.root = scratch_root(folders, {});
  project.golden = project.root / "tests/golden/live";
  for (const auto& [name, text] : project.stale) write_text(project.golden / name, text);
  const SuiteRun run =
      suite(project.root, folders,
            {pending_folder.empty() ? "--pending" : "--pending=" + pending_folder});
  EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes << run.stderr_bytes;
  write_text(project.golden / "gone.stdout.new", "of a case no longer there\n");
  return project;
}

// The screen once `text` shows on it, or the last screen after 20 s.
std::string screen_with(const TmuxTerminal& terminal, const std::string& text) {
  std::string screen;
  for (const auto give_up = std::chrono::steady_clock::now() + 20s;
       std::chrono::steady_clock::now() < give_up; std::this_thread::sleep_for(30ms)) {
    screen = terminal.screen(true);
    if (contains(screen, text)) break;
  }
  return screen;
}

// On a terminal each pending file is shown with its case and its change;
// a accepts, r rejects (after an answer it does not know), s skips and q
// leaves the rest for later.
TEST(ReviewOnATerminal, AcceptRejectSkipQuit) {
  if (const std::string why = TmuxTerminal::unavailable(); !why.empty()) GTEST_SKIP() << why;
  const ScenarioFolders folders;
  const PendingProject project = pending_project(folders);
  const std::string accepted = file_contents(project.golden / "context_save.exitcode.new");
  const TmuxTerminal terminal(folders.root(), 120, 50);
  const SuiteRun started = suite(project.root, folders, {"review"}, terminal.launcher());
  ASSERT_EQ(started.exit_code, 0) << started.stderr_bytes;

  const std::string first = screen_with(terminal, "a accept, r reject, s skip, q quit:");
  EXPECT_TRUE(contains(first,
                       "[1/4] tests/golden/live/context_save.exitcode (case "
                       "golden_context_save)\npending: "
                       "tests/golden/live/context_save.exitcode.new\n  exit code 9 \u2192 0"))
      << first;
  EXPECT_TRUE(contains(first, "unreferenced pending file: tests/golden/live/gone.stdout.new"))
      << first;
  terminal.type_line("a");
  const std::string second = screen_with(terminal, "[2/4] tests/golden/live/list_empty.stdout");
  EXPECT_TRUE(contains(second,
                       "accepted tests/golden/live/context_save.exitcode from "
                       "tests/golden/live/context_save.exitcode.new"))
      << second;
  EXPECT_TRUE(contains(second, "\"stale\\n\"")) << "the byte view of the change\n" << second;
  terminal.type_line("x");
  terminal.type_line("r");
  screen_with(terminal, "[3/4]");
  terminal.type_line("s");
  screen_with(terminal, "[4/4]");
  terminal.type_line("q");
  const std::string last = screen_with(terminal, "the program exited with");
  EXPECT_TRUE(contains(last, "reviewed: 1 accepted, 1 rejected, 1 skipped, 1 left for later"))
      << last;
  EXPECT_EQ(terminal.exit_status(), 0) << last;

  EXPECT_EQ(file_contents(project.golden / "context_save.exitcode"), accepted);
  EXPECT_FALSE(fs::exists(project.golden / "context_save.exitcode.new"));
  EXPECT_EQ(file_contents(project.golden / "list_empty.stdout"), "stale\n");
  EXPECT_FALSE(fs::exists(project.golden / "list_empty.stdout.new"));
  for (const char* name : {"psyche_download_none.exitcode", "pulse_wait_too_short.exitcode"}) {
    EXPECT_EQ(file_contents(project.golden / name), project.stale.at(name));
    EXPECT_TRUE(fs::exists(project.golden / (std::string(name) + ".new"))) << name;
  }
  EXPECT_TRUE(fs::exists(project.golden / "gone.stdout.new"));
}

// Without a terminal review refuses and names accept and reject; accept and
// reject take the filters of a run; nothing pending is said and is no error.
TEST(ReviewWithoutATerminal, AcceptAndRejectWhatTheFiltersSelect) {
  const ScenarioFolders folders;
  const PendingProject project = pending_project(folders);
  const std::string list_new = file_contents(project.golden / "list_empty.stdout.new");

  const SuiteRun refused = suite(project.root, folders, {"review"});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_TRUE(contains(refused.stderr_text(),
                       "golden_live accept [FILTER...] or golden_live "
                       "reject [FILTER...]"))
      << refused.stderr_bytes;
  EXPECT_TRUE(fs::exists(project.golden / "list_empty.stdout.new"));

  const SuiteRun none = suite(project.root, folders, {"accept", "--exact", "golden_list"});
  EXPECT_EQ(none.exit_code, 0) << none.stderr_bytes;
  EXPECT_TRUE(contains(none.stdout_text(), "no pending golden files of the cases selected"))
      << none.stdout_bytes;

  const SuiteRun one = suite(project.root, folders, {"accept", "list_empty"});
  EXPECT_EQ(one.exit_code, 0) << one.stdout_bytes << one.stderr_bytes;
  EXPECT_TRUE(contains(one.stdout_text(),
                       "accepted tests/golden/live/list_empty.stdout from "
                       "tests/golden/live/list_empty.stdout.new\n  stdout +0 \u22121 lines\n"))
      << one.stdout_bytes;
  EXPECT_EQ(file_contents(project.golden / "list_empty.stdout"), list_new);
  EXPECT_EQ(file_contents(project.golden / "context_save.exitcode"), "9\n");

  const SuiteRun rest = suite(project.root, folders, {"reject"});
  EXPECT_EQ(rest.exit_code, 0) << rest.stdout_bytes << rest.stderr_bytes;
  EXPECT_TRUE(contains(rest.stdout_text(), "rejected 3 of 3 pending golden files"))
      << rest.stdout_bytes;
  EXPECT_TRUE(contains(rest.stdout_text(),
                       "unreferenced pending file: "
                       "tests/golden/live/gone.stdout.new (no case reads "
                       "tests/golden/live/gone.stdout)"))
      << rest.stdout_bytes;
  EXPECT_EQ(file_contents(project.golden / "context_save.exitcode"), "9\n");

  const SuiteRun nothing = suite(project.root, folders, {"accept"});
  EXPECT_EQ(nothing.exit_code, 0);
  EXPECT_TRUE(contains(nothing.stdout_text(), "no pending golden files; nothing to accept"))
      << nothing.stdout_bytes;
  EXPECT_TRUE(fs::exists(project.golden / "gone.stdout.new")) << "never accepted silently";
  EXPECT_FALSE(fs::exists(project.golden / "gone.stdout"));
  for (const fs::directory_entry& entry : fs::directory_iterator(project.golden)) {
    EXPECT_FALSE(contains(entry.path().filename().string(), ".tmp-")) << entry.path();
  }
}

// The artefact folder of a CI run: accept --from takes its files into the
// golden folder and empties it.
TEST(ReviewWithoutATerminal, AcceptFromAPendingFolder) {
  const ScenarioFolders folders;
  const fs::path artefact = folders.root() / "artefact";
  const PendingProject project = pending_project(folders, artefact.string());
  const std::string code = file_contents(artefact / "context_save.exitcode.new");
  const SuiteRun run = suite(project.root, folders, {"accept", "--from", artefact.string()});
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_TRUE(contains(run.stdout_text(), "accepted tests/golden/live/context_save.exitcode from " +
                                              (artefact / "context_save.exitcode.new").string()))
      << run.stdout_bytes;
  EXPECT_EQ(file_contents(project.golden / "context_save.exitcode"), code);
  EXPECT_TRUE(fs::is_empty(artefact));
  const SuiteRun after = suite(project.root, folders, {});
  EXPECT_EQ(after.exit_code, 0) << after.stdout_bytes;
}

// A pending file that is a link is refused, what it points to untouched; a
// golden file that is a link is replaced itself, its target untouched.
TEST(ReviewWithoutATerminal, NeverThroughALink) {
  const ScenarioFolders folders;
  const PendingProject project = pending_project(folders);
  fs::create_directories(folders.outside());
  const fs::path secret = folders.outside() / "secret";
  const fs::path target = folders.outside() / "target";
  write_text(secret, "not golden\n");
  write_text(target, "9\n");
  fs::remove(project.golden / "list_empty.stdout.new");
  fs::create_symlink(secret, project.golden / "list_empty.stdout.new");
  fs::remove(project.golden / "context_save.exitcode");
  fs::create_symlink(target, project.golden / "context_save.exitcode");
  const std::string code = file_contents(project.golden / "context_save.exitcode.new");

  const SuiteRun run = suite(project.root, folders, {"accept", "list_empty", "context_save"});
  EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_TRUE(contains(run.stderr_text(), "list_empty.stdout.new is a link")) << run.stderr_bytes;
  EXPECT_EQ(file_contents(project.golden / "list_empty.stdout"), "stale\n");
  EXPECT_EQ(file_contents(secret), "not golden\n");
  EXPECT_FALSE(fs::is_symlink(project.golden / "context_save.exitcode"));
  EXPECT_EQ(file_contents(project.golden / "context_save.exitcode"), code);
  EXPECT_EQ(file_contents(target), "9\n");
}

}  // namespace
}  // namespace golden_live_faults
