// Sealed runs (Linux): a tool that writes outside its sandbox, leaves
// processes behind however they detached, outlives a killed suite, or
// listens on a port another case uses. Each scenario gives the suite a HOME
// and TMPDIR of its own and checks what the report says, what changed and
// what is left. Where this system allows no namespaces they are skipped
// with the suite's own reason; the refusal and the fallback are tested
// anywhere with a launcher that forbids them.
#include <gtest/gtest.h>
#include <net/if.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "marked_processes.h"
#include "sealed_scenario.h"
#include "suite_run.h"
#include "xml_query.h"

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A launcher in whose user namespace no namespace may be made, as in a
// container that forbids them. Its words run before golden_live's own.
const std::vector<std::string> kNoNamespaces = {
    "/usr/bin/unshare", "-U", "-r",
    "/bin/sh",          "-c", "echo 0 > /proc/sys/user/max_user_namespaces && exec \"$0\" \"$@\""};

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST_F(SealedScenario, WritesOutsideAreNamedAndNeverReachTheCaller) {
  const fs::path home = fs::canonical(folders_.root() / "home");
  const fs::path golden = fs::canonical(FAULTS_GOLDEN_DIR);
  write_text(home / ".claude" / "settings.json", "the caller's own\n");
  const std::vector<fs::path> targets = {home / ".claude" / "settings.json", home / "new_file",
                                         fs::canonical(folders_.tmp()) / "dropped",
                                         golden / "written_by_a_sealed_tool"};
  std::string list;
  for (const fs::path& target : targets) list += (list.empty() ? "" : ":") + target.string();
  SuiteRunSetup setup = sealed_setup(folders_, "write_outside@list_empty");
  setup.environment.emplace_back("FAKE_VESK_WRITE_TO", list);
  const SuiteRun run = run_suite(setup, folders_);
  // Nothing of the caller's changed, whatever the verdict says.
  const bool golden_written = fs::exists(targets[3]);
  if (golden_written) fs::remove(targets[3]);
  EXPECT_FALSE(golden_written) << "a sealed tool wrote into the project's golden folder";
  EXPECT_EQ(file_contents(targets[0]), "the caller's own\n");
  EXPECT_FALSE(fs::exists(targets[1]));
  EXPECT_FALSE(fs::exists(targets[2]));

  EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(run.report.failed, 1u) << run.stdout_bytes;
  ASSERT_EQ(run.report.outcomes.count("golden_list_empty"), 1u) << run.stdout_bytes;
  EXPECT_FALSE(run.report.outcomes.at("golden_list_empty"));
  const std::string& message = run.report.messages.at("golden_list_empty");
  for (const fs::path& target : targets) {
    const std::string line = "the tool wrote outside its sandbox: " + target.string() + "\n";
    EXPECT_NE((message + "\n").find(line), std::string::npos) << message;
  }
  EXPECT_EQ(folders_.leftovers_in_tmp(), std::vector<std::string>{});
}

// The cases after it on the same thread run in a view of the file system
// that holds nothing of what it wrote: only the case that wrote fails.
TEST_F(SealedScenario, AWriteOutsideFailsOnlyItsOwnCase) {
  const fs::path dropped = fs::canonical(folders_.tmp()) / "dropped";
  SuiteRunSetup setup = sealed_setup(folders_, "write_outside@list_empty");
  setup.arguments = {"--test-threads", "1"};
  setup.environment.emplace_back("FAKE_VESK_WRITE_TO", dropped.string());
  const SuiteRun run = run_suite(setup, folders_);
  EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(run.report.failed, 1u) << run.stdout_bytes;
  EXPECT_EQ(run.report.passed, case_count() - 1) << run.stdout_bytes;
  ASSERT_EQ(run.report.messages.count("golden_list_empty"), 1u) << run.stdout_bytes;
  EXPECT_NE(run.report.messages.at("golden_list_empty")
                .find("the tool wrote outside its sandbox: " + dropped.string()),
            std::string::npos)
      << run.stdout_bytes;
  EXPECT_FALSE(fs::exists(dropped));
  EXPECT_EQ(folders_.leftovers_in_tmp(), std::vector<std::string>{});
}

// Under --keep-failed every case's home stays, and the next case on the
// thread runs in the view the one before gave back: a tool that writes into
// each other sandbox it finds reaches none of them through that view, its
// writes are named as writes outside, and the kept homes hold nothing of it.
// One thread gives its views back one at a time; eight end runs at once,
// and a run whose view would wait behind another's unmounts its own.
class KeptHomesTest : public SealedScenario, public ::testing::WithParamInterface<const char*> {};

TEST_P(KeptHomesTest, AKeptHomeIsOutOfReachOfTheCasesAfterIt) {
  SuiteRunSetup setup = sealed_setup(folders_, "write_into_other_homes@any");
  setup.arguments = {"--keep-failed", "--test-threads", GetParam()};
  const SuiteRun run = run_suite(setup, folders_);
  EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(run.report.failed, case_count()) << run.stdout_bytes;
  std::vector<fs::path> kept;
  std::size_t homes = 0;
  for (const auto& entry : fs::directory_iterator(folders_.tmp())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("golden_live-", 0) != 0) continue;
    kept.push_back(entry);
    if (name.find(".evidence-") == std::string::npos) ++homes;
  }
  EXPECT_EQ(homes, case_count());
  EXPECT_EQ(kept.size(), 2 * case_count()) << "a home and its evidence for each case";
  for (const fs::path& folder : kept) EXPECT_FALSE(fs::exists(folder / "intruder")) << folder;
  const std::string named =
      "the tool wrote outside its sandbox: " + fs::canonical(folders_.tmp()).string() +
      "/golden_live-";
  EXPECT_NE(run.stdout_bytes.find(named), std::string::npos) << run.stdout_bytes;
}

INSTANTIATE_TEST_SUITE_P(Sealing, KeptHomesTest, ::testing::Values("1", "8"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           return std::string(param.param) + "_threads";
                         });

// A TMPDIR reached through a link: the sandboxes are made under the
// folder's real path, where the seal can mount them, and the run stays
// sealed; nothing is left in the folder.
TEST_F(SealedScenario, ATemporaryFolderReachedThroughALinkStaysSealed) {
  const fs::path link = folders_.root() / "tmp-link";
  fs::create_directory_symlink(folders_.tmp(), link);
  SuiteRunSetup setup = sealed_setup(folders_, "");
  setup.environment.emplace_back("TMPDIR", link.string());
  const SuiteRun run = run_suite(setup, folders_);
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(run.report.passed, case_count()) << run.stdout_bytes;
  EXPECT_EQ(run.stdout_text().find("sealing: not available"), std::string::npos)
      << run.stdout_bytes;
  EXPECT_EQ(folders_.leftovers_in_tmp(), std::vector<std::string>{});
}

// A sealed tool leaves a chain of folders 20,000 deep in its home, beyond
// what any path can name: the run reports as ever, and the home goes.
TEST_F(SealedScenario, AChainTooDeepForAnyPathIsRemoved) {
  SuiteRunSetup setup = sealed_setup(folders_, "leave_deep_chain@list_empty");
  setup.arguments = {"--exact", "golden_list_empty"};
  setup.environment.emplace_back("FAKE_VESK_DEPTH", "20000");
  const SuiteRun run = run_suite(setup, folders_);
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(run.report.passed, 1u) << run.stdout_bytes;
  EXPECT_EQ(run.stderr_text().find("warning: "), std::string::npos) << run.stderr_bytes;
  EXPECT_EQ(folders_.leftovers_in_tmp(), std::vector<std::string>{});
}

// An ordinary user seals as root does: the namespaces need no privilege.
TEST_F(SealedScenario, OrdinaryUserRunsSealed) {
  const auto launcher = as_nobody(folders_);
  if (const auto* why = std::get_if<std::string>(&launcher)) GTEST_SKIP() << *why;
  SuiteRunSetup setup = sealed_setup(folders_, "write_outside@list_empty");
  setup.launcher = std::get<std::vector<std::string>>(launcher);
  // The scenario's own folder, which the user may write to.
  const fs::path home = fs::canonical(folders_.root());
  setup.environment.emplace_back("FAKE_VESK_WRITE_TO", (home / "new_file").string());
  const SuiteRun run = run_suite(setup, folders_);
  EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(run.report.passed, case_count() - 1) << run.stdout_bytes;
  EXPECT_NE(run.stdout_bytes.find(
                "the tool wrote outside its sandbox: " + (home / "new_file").string() + "\n"),
            std::string::npos)
      << run.stdout_bytes;
  EXPECT_FALSE(fs::exists(home / "new_file"));
  EXPECT_EQ(folders_.leftovers_in_tmp(), std::vector<std::string>{});
}

struct LeftProcesses {
  std::string fault;
  std::string note;
};

void PrintTo(const LeftProcesses& scenario, std::ostream* out) { *out << scenario.fault; }

class LeftProcessesTest : public SealedScenario,
                          public ::testing::WithParamInterface<LeftProcesses> {};

// However the processes detached, they end with their case, which passes
// with a note that counts them.
TEST_P(LeftProcessesTest, EndWithTheirCaseAndAreCounted) {
  const SuiteRun run = run_suite(sealed_setup(folders_, GetParam().fault), folders_);
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_LT(run.elapsed, 5s) << "a held stream was waited for: " << run.stdout_bytes;
  EXPECT_NE(run.stdout_bytes.find("test golden_list_empty ... ok\n    " + GetParam().note + "\n"),
            std::string::npos)
      << run.stdout_bytes;
  EXPECT_EQ(folders_.processes_left(), std::vector<std::string>{});
  EXPECT_EQ(folders_.leftovers_in_tmp(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Sealing, LeftProcessesTest,
    ::testing::Values(LeftProcesses{"leave_session_chain@list_empty",
                                    "the tool left 20 processes running when it ended; killed"},
                      LeftProcesses{"leave_daemon@list_empty",
                                    "the tool left 1 process running when it ended; killed"},
                      LeftProcesses{"setsid_child_holds_pipes@list_empty",
                                    "the tool left 1 process running when it ended; killed"}),
    [](const ::testing::TestParamInfo<LeftProcesses>& param) {
      return param.param.fault.substr(0, param.param.fault.find('@'));
    });

// Killed with SIGKILL while its tools sleep, the suite takes every tool with
// it; its sandboxes stay, and the next run removes them and says so.
TEST_F(SealedScenario, KilledSuiteTakesItsToolsAndTheNextRunClearsItsSandboxes) {
  SuiteRunSetup killed = sealed_setup(folders_, "never_exits@any");
  killed.arguments = {"--timeout", "60", "--test-threads", "4"};
  killed.launcher = {"/bin/bash", "-c", "\"$@\" & sleep 1.5; kill -KILL $!; wait $!; exit 0",
                     "bash"};
  const SuiteRun first = run_suite(killed, folders_);
  EXPECT_FALSE(first.timed_out());
  EXPECT_EQ(folders_.processes_left(), std::vector<std::string>{}) << "tools outlived the suite";
  // Its entry in the registry of runs stays too: that is what tells the
  // next run to look for its sandboxes.
  const std::size_t left = folders_.sandboxes_left().size();
  EXPECT_EQ(left, 4u) << "one sandbox for each case that was running";
  EXPECT_TRUE(folders_.registry_holds_a_run()) << "the killed run's entry is gone";

  // A sandbox that --keep-failed kept for a run that has ended since is the
  // developer's: it stays, with the evidence folder beside it that says so.
  // A rerun.sh the tool left in its own home says nothing: that one goes.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead_run = "golden_live-" + std::to_string(gone);
  const fs::path kept = folders_.tmp() / (dead_run + "-Kept00");
  const fs::path evidence = folders_.tmp() / (dead_run + "-Kept00.evidence-Kept00");
  write_text(kept / "stdout.actual", "the tool's own\n");
  write_text(evidence / "rerun.sh", "kept on purpose\n");
  write_text(folders_.tmp() / (dead_run + "-Plant0") / "rerun.sh", "planted by the tool\n");

  const SuiteRun next = run_suite(sealed_setup(folders_, ""), folders_);
  EXPECT_EQ(file_contents(kept / "stdout.actual"), "the tool's own\n");
  EXPECT_EQ(file_contents(evidence / "rerun.sh"), "kept on purpose\n");
  fs::remove_all(kept);
  fs::remove_all(evidence);
  EXPECT_EQ(next.exit_code, 0) << next.stdout_bytes << next.stderr_bytes;
  EXPECT_NE(next.stdout_bytes.find("removed " + std::to_string(left + 1) +
                                   " sandboxes left by earlier runs that were killed\n"),
            std::string::npos)
      << next.stdout_bytes;
  EXPECT_EQ(folders_.leftovers_in_tmp(), std::vector<std::string>{});
}

// An interrupt reaches the sealed suite through the process its caller
// started: the running tools are ended, every sandbox removed, and the run
// ends as an interrupted one.
TEST_F(SealedScenario, InterruptEndsTheSealedRunCleanly) {
  SuiteRunSetup interrupted = sealed_setup(folders_, "never_exits@any");
  interrupted.arguments = {"--timeout", "60", "--test-threads", "4"};
  interrupted.launcher = {"/bin/bash", "-c", "\"$@\" & sleep 1.5; kill -INT $!; wait $!", "bash"};
  const SuiteRun run = run_suite(interrupted, folders_);
  EXPECT_EQ(run.exit_code, 130) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_LT(run.elapsed, 5s);
  EXPECT_NE(run.stdout_bytes.find("interrupted by SIGINT: 4 stopped"), std::string::npos)
      << run.stdout_bytes;
  EXPECT_EQ(folders_.processes_left(), std::vector<std::string>{});
  EXPECT_EQ(folders_.leftovers_in_tmp(), std::vector<std::string>{});
}

// Every case's tool listens on the same loopback port for 0.3 s, four at
// once: sealed, each run has a network of its own while it runs, and every
// case passes (the all-live case among them) with the runs still
// overlapping (one after the other they would take 4.5 s); unsealed, they
// collide.
TEST_F(SealedScenario, CasesMayListenOnTheSamePort) {
  const std::string port = std::to_string(40000 + ::getpid() % 20000);
  SuiteRunSetup setup = sealed_setup(folders_, "listen_on_port@any");
  setup.arguments = {"--test-threads", "4"};
  setup.environment.emplace_back("FAKE_VESK_PORT", port);
  const SuiteRun sealed = run_suite(setup, folders_);
  EXPECT_EQ(sealed.exit_code, 0) << sealed.stdout_bytes << sealed.stderr_bytes;
  EXPECT_EQ(sealed.report.passed, case_count()) << sealed.stdout_bytes;
  EXPECT_LT(sealed.elapsed, 3s);

  setup.seal = "off";
  const SuiteRun shared = run_suite(setup, folders_);
  EXPECT_EQ(shared.exit_code, 1) << shared.stdout_bytes;
  EXPECT_NE(shared.stdout_bytes.find("cannot listen on 127.0.0.1:" + port), std::string::npos)
      << shared.stdout_bytes;
}

// Every thread's tools, the first thread's too, see loopback alone: the
// sealed program keeps the caller's network, and no tool runs in it.
TEST_F(SealedScenario, ToolsSeeNoNetworkButLoopback) {
  SuiteRunSetup setup = sealed_setup(folders_, "see_network_beyond_loopback@any");
  setup.arguments = {"--test-threads", "3"};
  const SuiteRun sealed = run_suite(setup, folders_);
  EXPECT_EQ(sealed.exit_code, 0) << sealed.stdout_bytes << sealed.stderr_bytes;
  EXPECT_EQ(sealed.report.passed, case_count()) << sealed.stdout_bytes;

  // Unsealed, the same tool sees the machine's own interfaces, if it has any.
  if (struct if_nameindex* interfaces = ::if_nameindex(); interfaces != nullptr) {
    bool beyond_loopback = false;
    for (const struct if_nameindex* each = interfaces; each->if_index != 0; ++each) {
      beyond_loopback = beyond_loopback || std::string(each->if_name) != "lo";
    }
    ::if_freenameindex(interfaces);
    if (!beyond_loopback) return;
  }
  setup.seal = "off";
  const SuiteRun shared = run_suite(setup, folders_);
  EXPECT_EQ(shared.exit_code, 1) << shared.stdout_bytes;
  EXPECT_NE(shared.stdout_bytes.find("fake_vesk: sees network interface "), std::string::npos)
      << shared.stdout_bytes;
}

// The caller's process exits with the run's status as soon as the sealed
// program has written its report, before the seal is taken down: a caller
// that reads the report the moment the suite exits reads all of it.
TEST_F(SealedScenario, TheReportIsWholeTheMomentTheSuiteExits) {
  const fs::path report = folders_.root() / "report.txt";
  const fs::path read_at_exit = folders_.root() / "report-at-exit.txt";
  SuiteRunSetup setup = sealed_setup(folders_, "exit_1@unknown_cmd");
  setup.launcher = {"/bin/sh", "-c",
                    "\"$0\" \"$@\" >\"$REPORT\"; code=$?; cp \"$REPORT\" \"$READ_AT_EXIT\"; "
                    "exit $code"};
  setup.environment.emplace_back("REPORT", report.string());
  setup.environment.emplace_back("READ_AT_EXIT", read_at_exit.string());
  const SuiteRun run = run_suite(setup, folders_);
  EXPECT_EQ(run.exit_code, 1) << run.stderr_bytes;
  std::ifstream in(read_at_exit, std::ios::binary);
  const std::string at_exit((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(at_exit.find("test golden_unknown_cmd ... FAILED\n"), std::string::npos) << at_exit;
  EXPECT_NE(at_exit.find("\nresult: " + std::to_string(case_count() - 1) + " passed, 1 failed\n"),
            std::string::npos)
      << at_exit;
  EXPECT_EQ(folders_.leftovers_in_tmp(), std::vector<std::string>{});
}

struct Unavailable {
  std::string name;
  std::string seal;
  int exit_code;
  std::string out_has;  ///< in the report; empty: no sealing line at all
  std::string err_has;
};

void PrintTo(const Unavailable& scenario, std::ostream* out) { *out << scenario.name; }

class UnavailableTest : public ::testing::TestWithParam<Unavailable> {};

// Where no namespace may be made: `require` refuses to run, `auto` says why
// once at the top and runs as unsealed, `off` says nothing.
TEST_P(UnavailableTest, AnswersAsTheRunAsks) {
  const ScenarioFolders folders;
  SuiteRunSetup setup;
  setup.seal = GetParam().seal;
  setup.launcher = kNoNamespaces;
  const SuiteRun run = run_suite(setup, folders);
  if (run.stdout_bytes.empty() && run.stderr_bytes.find("--seal") == std::string::npos) {
    GTEST_SKIP() << "this system cannot forbid namespaces in one: " << run.stderr_bytes;
  }
  EXPECT_EQ(run.exit_code, GetParam().exit_code) << run.stdout_bytes << run.stderr_bytes;
  if (GetParam().out_has.empty()) {
    EXPECT_EQ(run.stdout_bytes.find("sealing:"), std::string::npos) << run.stdout_bytes;
  } else {
    EXPECT_NE(run.stdout_bytes.find(GetParam().out_has), std::string::npos) << run.stdout_bytes;
    EXPECT_NE(run.stdout_bytes.find("); tool runs are contained by process group only\n"),
              std::string::npos)
        << run.stdout_bytes;
  }
  EXPECT_NE(run.stderr_bytes.find(GetParam().err_has), std::string::npos) << run.stderr_bytes;
  EXPECT_EQ(folders.leftovers_in_tmp(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Sealing, UnavailableTest,
    ::testing::Values(Unavailable{"require", "require", 2, "",
                                  "error: --seal require: sealing is not available (unshare: "},
                      Unavailable{"automatic", "auto", 0,
                                  "\nsealing: not available (unshare: ", ""},
                      Unavailable{"off", "off", 0, "", ""}),
    [](const ::testing::TestParamInfo<Unavailable>& param) { return param.param.name; });

// The sealed program as this test sees it: the process of the scenario
// that is golden_live and the first of a PID namespace of its own.
// Whether a tool of the scenario's run runs now.
bool a_tool_runs(const ScenarioFolders& folders) {
  const fs::path tool = fs::canonical(FAKE_VESK_BINARY);
  for (const int pid : processes_marked_with(folders.marker())) {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (!error && exe == tool) return true;
  }
  return false;
}

std::optional<pid_t> sealed_program(const ScenarioFolders& folders) {
  // Another user's process, or one that has just gone, reads as nothing.
  const auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string marker = folders.marker();
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string environment = read(entry.path() / "environ");
    std::replace(environment.begin(), environment.end(), '\0', '\n');
    if (("\n" + environment).find("\n" + marker + "\n") == std::string::npos) continue;
    const std::string status = read(entry.path() / "status");
    const std::size_t at = status.find("\nNSpid:");
    if (at == std::string::npos) continue;
    const std::string line = status.substr(at + 7, status.find('\n', at + 1) - at - 7);
    std::error_code error;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
    // Two numbers, this one's and 1: the runs' own first processes, which
    // start as clones of it, lie a namespace deeper and have three.
    if (!error && exe == fs::canonical(GOLDEN_LIVE_BINARY) &&
        std::count(line.begin(), line.end(), '\t') == 2 && line.size() > 2 &&
        line.compare(line.size() - 2, 2, "\t1") == 0) {
      return static_cast<pid_t>(std::stol(pid));
    }
  }
  return std::nullopt;
}

// When the sealed program itself dies by a signal, the process the caller
// started dies by the same signal, so that a shell or a CI runner sees the
// same end as without the seal.
TEST_F(SealedScenario, TheCallerEndsAsTheSealedProgramDid) {
  SuiteRunSetup setup = sealed_setup(folders_, "never_exits@any");
  setup.arguments = {"--timeout", "60", "--test-threads", "2"};
  std::atomic<bool> killed{false};
  // Once a tool runs, the seal is set up: killed before, the run would be
  // refused as one that cannot be sealed.
  std::thread killer([&] {
    for (int tries = 0; tries < 500 && !killed; ++tries) {
      std::this_thread::sleep_for(10ms);
      if (!a_tool_runs(folders_)) continue;
      if (const auto pid = sealed_program(folders_)) killed = ::kill(*pid, SIGKILL) == 0;
    }
  });
  const SuiteRun run = run_suite(setup, folders_);
  killer.join();
  ASSERT_TRUE(killed) << "the sealed program was not found";
  EXPECT_FALSE(run.exit_code.has_value()) << "exited " << *run.exit_code;
  EXPECT_EQ(run.signal, std::optional<int>(SIGKILL));
  EXPECT_EQ(folders_.processes_left(), std::vector<std::string>{});
}

// HOME names another folder, but a tool that finds the caller's home
// through the password database writes there: caught and named all the same.
TEST_F(SealedScenario, WritesIntoThePasswordDatabasesHomeAreCaught) {
  const passwd* entry = ::getpwuid(::getuid());
  std::error_code error;
  if (entry == nullptr || !fs::is_directory(entry->pw_dir, error) ||
      fs::path(entry->pw_dir) == "/") {
    GTEST_SKIP() << "this user has no home folder of its own";
  }
  const fs::path target =
      fs::canonical(entry->pw_dir) / ("golden_live_fault_" + std::to_string(::getpid()));
  SuiteRunSetup setup = sealed_setup(folders_, "write_outside@list_empty");
  setup.environment.emplace_back("FAKE_VESK_WRITE_TO", target.string());
  const SuiteRun run = run_suite(setup, folders_);
  const bool written = fs::exists(target);
  if (written) fs::remove(target);
  EXPECT_FALSE(written) << "a sealed tool wrote into the caller's home";
  ASSERT_EQ(run.report.messages.count("golden_list_empty"), 1u) << run.stdout_bytes;
  EXPECT_EQ(run.report.messages.at("golden_list_empty")
                .rfind("the tool wrote outside its sandbox: " + target.string() + "\n", 0),
            0u)
      << run.stdout_bytes;
}

// One write more than the list names is counted on a line of its own.
TEST_F(SealedScenario, OneWriteMoreThanTheListNamesIsCounted) {
  const fs::path tmp = fs::canonical(folders_.tmp());
  std::string list;
  for (int i = 0; i < 51; ++i)
    list += (i == 0 ? "" : ":") + (tmp / ("w" + std::to_string(100 + i))).string();
  SuiteRunSetup setup = sealed_setup(folders_, "write_outside@list_empty");
  setup.environment.emplace_back("FAKE_VESK_WRITE_TO", list);
  const SuiteRun run = run_suite(setup, folders_);
  ASSERT_EQ(run.report.messages.count("golden_list_empty"), 1u) << run.stdout_bytes;
  const std::string& message = run.report.messages.at("golden_list_empty");
  EXPECT_NE(message.find("the tool wrote outside its sandbox: " + (tmp / "w149").string() +
                         "\nthe tool wrote outside its sandbox: 1 more paths\n"),
            std::string::npos)
      << message;
  EXPECT_EQ(message.find(tmp / "w150"), std::string::npos) << message;
}

// Inside a sandbox of another engine's (Bazel's linux-sandbox, a container:
// here `unshare --user --mount` with a tmpfs mounted beneath the temporary
// folder and beneath the project root, which the suite's own namespaces
// then find locked), the run is still sealed: the folders that hold the
// locked mounts are read-only and the header says so, the others are
// shadowed as ever, and the JUnit report records the seal.
TEST_F(SealedScenario, SealedInsideAnotherEnginesSandbox) {
  const fs::path tmp = fs::canonical(folders_.tmp());
  const fs::path root = fs::canonical(FAULTS_GOLDEN_DIR).parent_path().parent_path().parent_path();
  const fs::path home = fs::canonical(folders_.root() / "home");
  const fs::path report = folders_.root() / "report.xml";
  fs::create_directories(tmp / "locked");
  SuiteRunSetup setup = sealed_setup(folders_, "write_outside@list_empty");
  setup.arguments = {"--junit", report.string()};
  setup.environment.emplace_back("FAKE_VESK_WRITE_TO",
                                 (home / "written").string() + ":" + (tmp / "dropped").string());
  setup.launcher = {"/usr/bin/unshare",
                    "--user",
                    "--map-root-user",
                    "--mount",
                    "/bin/sh",
                    "-c",
                    "mount -t tmpfs none '" + (tmp / "locked").string() +
                        "' && mount -t tmpfs none '" + (root / "docs").string() +
                        "' && exec \"$0\" \"$@\""};
  const SuiteRun run = run_suite(setup, folders_);
  EXPECT_EQ(run.stdout_bytes.find("sealing: not available"), std::string::npos) << run.stdout_bytes;
  for (const fs::path& folder : {tmp, root}) {
    EXPECT_NE(run.stdout_bytes.find("sealing: " + folder.string() + " is read-only, not shadowed"),
              std::string::npos)
        << run.stdout_bytes;
  }
  EXPECT_FALSE(fs::exists(home / "written"));
  EXPECT_FALSE(fs::exists(tmp / "dropped"));
  EXPECT_EQ(run.report.failed, 1u) << run.stdout_bytes;
  ASSERT_EQ(run.report.messages.count("golden_list_empty"), 1u) << run.stdout_bytes;
  EXPECT_EQ(
      run.report.messages.at("golden_list_empty")
          .rfind("the tool wrote outside its sandbox: " + (home / "written").string() + "\n", 0),
      0u)
      << run.stdout_bytes;
  EXPECT_EQ(XmlQuery(report).value("string(//property[@name='sealing']/@value)"), "on");
}

// A tool that leaves a chain of folders thousands deep in a shadowed folder
// is named with the folder at the depth the walk stops at; the suite neither
// recurses per level nor crashes, and the real folder is unchanged.
TEST_F(SealedScenario, ADeepChainWrittenOutsideIsNamedWithoutRecursion) {
  const fs::path tmp = fs::canonical(folders_.tmp());
  SuiteRunSetup setup = sealed_setup(folders_, "write_deep_chain_outside@list_empty");
  setup.environment.emplace_back("FAKE_VESK_WRITE_TO", tmp.string());
  setup.environment.emplace_back("FAKE_VESK_DEPTH", "20000");
  const SuiteRun run = run_suite(setup, folders_);
  EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes << run.stderr_bytes;
  ASSERT_EQ(run.report.messages.count("golden_list_empty"), 1u) << run.stdout_bytes;
  // One folder of the chain is named, a few dozen levels down: not its
  // 20,000th.
  const std::string& message = run.report.messages.at("golden_list_empty");
  const std::string first = message.substr(0, message.find('\n'));
  EXPECT_EQ(first.rfind("the tool wrote outside its sandbox: " + (tmp / "d/d/d").string(), 0), 0u)
      << message.substr(0, 600);
  EXPECT_LT(first.size(), 400u) << message.substr(0, 600);
  EXPECT_FALSE(fs::exists(tmp / "d"));
}

}  // namespace
}  // namespace golden_live_faults
