// Smoke test of the suite's Windows platform code, run against runner_probe
// (which must sit beside this program). Prints each failed check and ends
// with 1 when any failed; under Linux it runs in wine.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "process/command.h"
#include "sandbox/remove_tree.h"
#include "system/environment.h"
#include "system/paths.h"
#include "system/unique_directory.h"

namespace golden_live {
namespace {

// Failed checks, reported as they happen; shared by the threads of one test.
class Checks {
 public:
  void expect(bool ok, const std::string& what) {
    if (ok) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    ++failures_;
    std::cout << "FAILED: " << what << "\n";
  }
  int failures() const { return failures_; }

 private:
  std::mutex mutex_;
  int failures_ = 0;
};

std::string probe_path() {
  std::wstring self(32768, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return path_to_utf8(std::filesystem::path(self).parent_path() / "runner_probe.exe");
}

Command probe(const std::vector<std::string>& arguments) {
  return Command(probe_path()).args(arguments);
}

// Runs `command`, failing the check named `label` when it does not start.
ToolRun run(Checks& checks, const Command& command, const std::string& label) {
  common::Expected<ToolRun> outcome = command.run();
  if (!outcome) {
    checks.expect(false, label + ": did not start: " + outcome.error());
    return {};
  }
  return std::move(outcome).value();
}

bool running_under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Each argument reaches the child as the same single word, whatever quotes,
// backslashes, blanks or non-ASCII text it holds.
void arguments_round_trip(Checks& checks) {
  const std::vector<std::string> words = {
      "plain",
      "two words",
      "",
      "tab\there",
      "quote\"inside",
      "trailing\\",
      "\\\\server\\share\\",
      "a\\\\\"b",
      "\\\"",
      "\"",
      "\\",
      "a b\\",
      "\xC3\xBC\xE2\x9C\x93 \xF0\x9F\x98\x80",
      "--flag=x y",
      "line\nbreak",
  };
  std::vector<std::string> arguments = {"args"};
  arguments.insert(arguments.end(), words.begin(), words.end());
  const ToolRun result = run(checks, probe(arguments), "arguments");
  std::string expected;
  for (const std::string& w : words) expected += "[" + w + "]\n";
  checks.expect(result.stdout_bytes == expected,
                "arguments: expected\n" + expected + "got\n" + result.stdout_bytes);
}

// Overrides replace an inherited variable whatever the case of its name, a
// later override of the same name wins, and the rest is inherited unchanged.
void environment_overrides(Checks& checks) {
  const Command command = probe({"env", "PATH", "GOLDEN_LIVE_NEW", "SystemRoot"})
                              .env("path", "first")
                              .env("GOLDEN_LIVE_NEW", "\xC3\xA9t\xC3\xA9")
                              .env("Path", "C:\\second");
  const ToolRun result = run(checks, command, "environment");
  const EnvironmentValue system_root = read_environment_variable("SystemRoot");
  const std::string expected = "Path=C:\\second\nGOLDEN_LIVE_NEW=\xC3\xA9t\xC3\xA9\n" +
                               std::string("SystemRoot=") + system_root.value + "\n";
  checks.expect(system_root.state == EnvironmentValue::State::set,
                "environment: SystemRoot unset here");
  checks.expect(result.stdout_bytes == expected,
                "environment: expected\n" + expected + "got\n" + result.stdout_bytes);

  // Wine's loader appends variables of its own (WINEDATADIR, SystemDrive...)
  // to every new process, so the order can only be judged on Windows.
  if (running_under_wine()) return;
  const ToolRun order = run(checks, probe({"env-sorted"}), "environment order");
  checks.expect(order.stdout_bytes == "sorted\n", "environment order: got " + order.stdout_bytes);
}

// Unset, empty, non-ASCII and ill-formed UTF-16 values are told apart.
void environment_reading(Checks& checks) {
  const Command command =
      probe({"readenv", "GOLDEN_LIVE_EMPTY", "golden_live_text", "GOLDEN_LIVE_UNSET_FOR_SURE"})
          .env("GOLDEN_LIVE_EMPTY", "")
          .env("GOLDEN_LIVE_TEXT", "\xE2\x9C\x93 ok");
  const ToolRun result = run(checks, command, "readenv");
  const std::string expected =
      "GOLDEN_LIVE_EMPTY set []\ngolden_live_text set [\xE2\x9C\x93 ok]\n"
      "GOLDEN_LIVE_UNSET_FOR_SURE unset []\n";
  checks.expect(result.stdout_bytes == expected,
                "readenv: expected\n" + expected + "got\n" + result.stdout_bytes);

  const ToolRun lone = run(checks, probe({"lone-surrogate"}), "lone surrogate");
  const std::string expected_lone =
      "GOLDEN_LIVE_LONE not_unicode []\nGOLDEN_LIVE_PAIR set [\xF0\x9F\x98\x80]\n";
  checks.expect(lone.stdout_bytes == expected_lone,
                "lone surrogate: expected\n" + expected_lone + "got\n" + lone.stdout_bytes);
}

// Megabytes on both streams at once arrive complete and apart, or cut off at
// the output limit.
void large_output(Checks& checks) {
  constexpr std::size_t kBytes = 8u << 20;
  const ToolRun result = run(checks, probe({"flood", std::to_string(kBytes)}), "flood");
  checks.expect(result.stdout_bytes == std::string(kBytes, 'o'),
                "flood: stdout has " + std::to_string(result.stdout_bytes.size()) + " bytes");
  checks.expect(result.stderr_bytes == std::string(kBytes, 'e'),
                "flood: stderr has " + std::to_string(result.stderr_bytes.size()) + " bytes");
  checks.expect(result.exit_code == 0, "flood: exit code");

  // With an output limit each stream keeps that much and is cut off there:
  // the probe's next write fails and it ends (exit 90) instead of writing on.
  constexpr std::size_t kLimit = 1u << 20;
  const ToolRun cut = run(checks, probe({"flood", std::to_string(kBytes)}).max_output(kLimit),
                          "flood past the limit");
  checks.expect((cut.stdout_end == StreamEnd::cut_off) && (cut.stderr_end == StreamEnd::cut_off) &&
                    cut.stdout_bytes == std::string(kLimit, 'o') &&
                    cut.stderr_bytes == std::string(kLimit, 'e') && cut.exit_code == 90,
                "flood past the limit: stdout " + std::to_string(cut.stdout_bytes.size()) +
                    " bytes (cut off " + std::to_string((cut.stdout_end == StreamEnd::cut_off)) +
                    "), stderr " + std::to_string(cut.stderr_bytes.size()) + " bytes (cut off " +
                    std::to_string((cut.stderr_end == StreamEnd::cut_off)) + "), exit code " +
                    std::to_string(cut.actual_exit_code()));
}

// Standard input ends at once; exit codes come back whole, negative ones too.
void input_and_exit_codes(Checks& checks) {
  const ToolRun input = run(checks, probe({"stdin"}), "stdin");
  checks.expect(input.stdout_bytes == "0\n", "stdin: got " + input.stdout_bytes);
  for (const int code : {0, 7, 255, 256, -1073741819}) {
    const ToolRun result = run(checks, probe({"exit", std::to_string(code)}), "exit");
    checks.expect(result.exit_code == code && !result.timed_out(),
                  "exit " + std::to_string(code) + ": got " +
                      (result.exit_code ? std::to_string(*result.exit_code) : "none"));
  }
}

// The child runs in the directory it was given: a fresh private one, which
// also exercises create_unique_directory.
void working_directory(Checks& checks) {
  const auto created = create_unique_directory(std::filesystem::temp_directory_path());
  if (!created) {
    checks.expect(false, "create_unique_directory: " + created.error());
    return;
  }
  const auto& dir = *created;
  const auto again = create_unique_directory(std::filesystem::temp_directory_path());
  checks.expect(again.ok() && *again != dir,
                "create_unique_directory: a second call gave no new directory");
  if (again) checks.expect(!remove_tree(*again), "remove_tree left " + path_to_utf8(*again));

  const ToolRun result = run(checks, probe({"cwd"}).current_dir(dir), "cwd");
  checks.expect(result.stdout_bytes == path_to_utf8(dir) + "\n",
                "cwd: expected " + path_to_utf8(dir) + ", got " + result.stdout_bytes);
  const auto left = remove_tree(dir);
  checks.expect(!left && !std::filesystem::exists(dir),
                "remove_tree left " + path_to_utf8(dir) + ": " + left.value_or("(said nothing)"));
}

// A program that cannot start is a start error naming the call and the path.
void start_errors(Checks& checks) {
  for (const std::string& program : {std::string(), probe_path() + ".missing"}) {
    const common::Expected<ToolRun> outcome = Command(program).run();
    const std::string tail = " (program: " + program + ")";
    checks.expect(
        !outcome && outcome.error().rfind("CreateProcessW: ", 0) == 0 &&
            outcome.error().size() > tail.size() + 16 && outcome.error().ends_with(tail),
        "start error for '" + program + "': " + (outcome ? "it started" : outcome.error()));
  }
}

// The time limit ends the child, and what it started along with it; a child
// that ends in time keeps its code. What a child leaves in its job when it
// exits is killed then, so it holds up nothing: the run ends before its limit.
void time_limits(Checks& checks) {
  struct Case {
    std::vector<std::string> arguments;
    bool timed_out;
    bool has_exit_code;
    std::chrono::milliseconds most;
  };
  const Case cases[] = {
      {{"sleep", "60000"}, true, false, std::chrono::seconds(20)},
      {{"grandchild", "60000"}, false, true, std::chrono::milliseconds(1500)},
      {{"exit", "3"}, false, true, std::chrono::seconds(20)},
  };
  for (const Case& c : cases) {
    const Command command = probe(c.arguments).timeout(std::chrono::milliseconds(1500));
    const auto start = std::chrono::steady_clock::now();
    const ToolRun result = run(checks, command, "time limit " + c.arguments[0]);
    const auto took = std::chrono::steady_clock::now() - start;
    checks.expect(
        result.timed_out() == c.timed_out && result.exit_code.has_value() == c.has_exit_code &&
            result.stdout_end != StreamEnd::held_open &&
            result.stderr_end != StreamEnd::held_open && took < c.most,
        "time limit " + c.arguments[0] + ": timed_out " + std::to_string(result.timed_out()) +
            ", exit code " + (result.exit_code ? std::to_string(*result.exit_code) : "none") +
            ", took " +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
            " ms");
  }
}

// A stop ends the child and its job at once, whether it comes while the
// child runs or before it starts; the run says so and has no exit code.
void stops(Checks& checks) {
  for (const auto delay : {std::chrono::milliseconds(0), std::chrono::milliseconds(300)}) {
    std::stop_source source;
    if (delay.count() == 0) source.request_stop();
    std::thread stopper([&source, delay] {
      std::this_thread::sleep_for(delay);
      source.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    const ToolRun sleeper =
        run(checks, probe({"sleep", "60000"}).stop_on(source.get_token()), "stopped sleeper");
    const auto took = std::chrono::steady_clock::now() - start;
    stopper.join();
    checks.expect(
        sleeper.stopped() && !sleeper.timed_out() && !sleeper.exit_code.has_value() &&
            took < std::chrono::seconds(5),
        "stop after " + std::to_string(delay.count()) + " ms: stopped " +
            std::to_string(sleeper.stopped()) + ", took " +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
            " ms");
  }
}

// Runs on other threads must not inherit each other's pipe ends: a long
// child started while a short run's pipes are being handed to its child
// would hold that run's output open until it ends. Long children are
// started one after another across the whole time the short runs go on, so
// nearly every short run has a long start beside it; a short run that waits
// for one takes seconds instead of a fraction of one.
void concurrent_runs_do_not_leak_pipes(Checks& checks) {
  using std::chrono::milliseconds;
  constexpr int kLongRuns = 8;
  static constexpr milliseconds kLongSleep{8000}, kStagger{150}, kStall{4000};
  std::vector<std::thread> long_runs;
  for (int l = 0; l < kLongRuns; ++l) {
    long_runs.emplace_back([&checks, l] {
      std::this_thread::sleep_for(l * kStagger);
      run(checks, probe({"sleep", std::to_string(kLongSleep.count())}), "long run");
    });
  }
  std::vector<std::thread> short_runs;
  for (int t = 0; t < 4; ++t) {
    short_runs.emplace_back([&checks, t] {
      for (int i = 0; i < 8; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const ToolRun result = run(checks, probe({"args", "x"}), "short run");
        const auto took =
            std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
        checks.expect(result.stdout_bytes == "[x]\n" && took < kStall,
                      "short run " + std::to_string(t) + "." + std::to_string(i) + " took " +
                          std::to_string(took.count()) + " ms");
      }
    });
  }
  for (std::thread& t : short_runs) t.join();
  for (std::thread& t : long_runs) t.join();
}

}  // namespace
}  // namespace golden_live

int main() {
  using namespace golden_live;
  Checks checks;
  arguments_round_trip(checks);
  environment_overrides(checks);
  environment_reading(checks);
  large_output(checks);
  input_and_exit_codes(checks);
  working_directory(checks);
  start_errors(checks);
  time_limits(checks);
  stops(checks);
  concurrent_runs_do_not_leak_pipes(checks);
  std::cout << (checks.failures() == 0
                    ? "runner smoke: all checks passed\n"
                    : "runner smoke: " + std::to_string(checks.failures()) + " failed\n");
  return checks.failures() == 0 ? 0 : 1;
}
