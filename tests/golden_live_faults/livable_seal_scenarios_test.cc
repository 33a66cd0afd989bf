// The seal a tool's developer works inside (Linux): folders the tool may
// write for real, coverage data kept, one case under a tracer or a
// debugger, the host's network when asked; and the command lines that
// would open the seal wider than asked, refused before any case runs.
#include <net/if.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sealed_scenario.h"
#include "suite_run.h"

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

class LivableSeal : public SealedScenario {
 protected:
  void SetUp() override {
    SealedScenario::SetUp();
    fs::create_directories(kept());
  }
  fs::path kept() const { return fs::canonical(folders_.root()) / "kept"; }
};

// A folder given with --writable keeps what the tool writes there, and the
// case passes; without it the same write is discarded, fails the case, and
// the report says how to allow it.
TEST_F(LivableSeal, AWritableFolderKeepsWhatTheToolWrites) {
  const fs::path target = kept() / "recorded";
  for (const bool writable : {true, false}) {
    fs::remove(target);
    SuiteRunSetup setup = sealed_setup(folders_, "write_outside@list_empty");
    setup.environment.emplace_back("FAKE_VESK_WRITE_TO", target.string());
    if (writable) setup.arguments = {"--writable", kept().string()};
    const SuiteRun run = run_suite(setup, folders_);
    if (writable) {
      EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
      EXPECT_TRUE(contains(run.stdout_bytes, "writable in sealed runs: " + kept().string() + "\n"))
          << run.stdout_bytes;
      EXPECT_TRUE(fs::exists(target)) << "the tool's file was not kept";
      continue;
    }
    EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes;
    EXPECT_FALSE(fs::exists(target));
    ASSERT_EQ(run.report.messages.count("golden_list_empty"), 1u) << run.stdout_bytes;
    EXPECT_EQ(run.report.messages.at("golden_list_empty"),
              "the tool wrote outside its sandbox: " + target.string() +
                  "\nthese writes were discarded; if the tool is meant to write there, make the "
                  "folder writable: --writable " +
                  kept().string() + " (or GOLDEN_LIVE_WRITABLE)");
  }
}

// GCOV_PREFIX (and LLVM_PROFILE_FILE's folder) are writable without an
// option, through a link resolved first; the header names the real folder.
TEST_F(LivableSeal, CoverageFoldersAreWritableWithoutAnOption) {
  const fs::path link = folders_.root() / "coverage_link";
  fs::create_directory_symlink(kept(), link);
  for (const auto& [variable, value] :
       {std::pair<std::string, std::string>{"GCOV_PREFIX", link.string()},
        std::pair<std::string, std::string>{"LLVM_PROFILE_FILE", (link / "%p.profraw").string()}}) {
    const fs::path target = kept() / (variable + ".gcda");
    SuiteRunSetup setup = sealed_setup(folders_, "write_outside@list_empty");
    setup.environment.emplace_back("FAKE_VESK_WRITE_TO", (link / (variable + ".gcda")).string());
    setup.environment.emplace_back(variable, value);
    const SuiteRun run = run_suite(setup, folders_);
    EXPECT_EQ(run.exit_code, 0) << variable << ": " << run.stdout_bytes << run.stderr_bytes;
    EXPECT_TRUE(contains(run.stdout_bytes, "writable in sealed runs: " + kept().string() + "\n"))
        << variable << ": " << run.stdout_bytes;
    EXPECT_TRUE(fs::exists(target)) << variable;
  }
}

// Coverage data written without a writable folder is named as such.
TEST_F(LivableSeal, CoverageDataWrittenOutsideSaysHowToKeepIt) {
  SuiteRunSetup setup = sealed_setup(folders_, "write_outside@list_empty");
  setup.environment.emplace_back("FAKE_VESK_WRITE_TO", (kept() / "vesk-w.gcda").string());
  const SuiteRun run = run_suite(setup, folders_);
  EXPECT_EQ(run.exit_code, 1);
  ASSERT_EQ(run.report.messages.count("golden_list_empty"), 1u) << run.stdout_bytes;
  EXPECT_TRUE(contains(run.report.messages.at("golden_list_empty"),
                       "\nthe tool writes coverage data: set GCOV_PREFIX (gcov) or "
                       "LLVM_PROFILE_FILE (LLVM) to a folder, or pass --writable <folder>, to "
                       "keep it\n"))
      << run.stdout_bytes;
}

// Folders that would let a tool write golden files, and folders that do
// not exist, are refused before any case runs, each named.
TEST_F(LivableSeal, FoldersThatOpenTheGoldenFilesAreRefused) {
  const fs::path golden = fs::canonical(FAULTS_GOLDEN_DIR);
  const fs::path root = golden.parent_path().parent_path().parent_path();
  struct Refused {
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string said;
  };
  const std::vector<Refused> refused = {
      {{"--writable", golden.string()}, {}, "lies in the golden folder"},
      {{"--writable", golden.parent_path().string()}, {}, "lies in it"},
      {{"--writable", root.string()}, {}, "lies in it"},
      {{"--writable", "/"}, {}, "lies in it"},
      {{"--writable", (kept() / "missing").string()}, {}, "no such folder"},
      {{"--writable", kept().string() + "\x1b[2J"}, {}, "control character"},
      {{}, {{"GOLDEN_LIVE_WRITABLE", kept().string() + ":" + root.string()}}, "lies in it"},
      {{}, {{"GCOV_PREFIX", golden.string()}}, "GCOV_PREFIX"},
  };
  for (const Refused& each : refused) {
    SuiteRunSetup setup = sealed_setup(folders_, "");
    setup.arguments = each.arguments;
    setup.environment.insert(setup.environment.end(), each.environment.begin(),
                             each.environment.end());
    const SuiteRun run = run_suite(setup, folders_);
    EXPECT_EQ(run.exit_code, 2) << each.said << ": " << run.stdout_bytes;
    EXPECT_TRUE(contains(run.stderr_bytes, each.said)) << run.stderr_bytes;
    EXPECT_FALSE(contains(run.stderr_bytes, "\x1b")) << "a raw escape reached the report";
    EXPECT_FALSE(contains(run.stdout_bytes, "running ")) << "a case ran: " << run.stdout_bytes;
  }
}

// strace runs inside the seal: its trace, in a writable folder, names the
// tool's execve, and the case is judged as usual.
TEST_F(LivableSeal, OneCaseRunsUnderATracer) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  const fs::path trace = kept() / "trace";
  for (const char* fault : {"", "exit_2@list_empty"}) {
    SuiteRunSetup setup = sealed_setup(folders_, fault);
    setup.arguments = {"--exact",    "golden_list_empty",
                       "--writable", kept().string(),
                       "--tracer",   "strace -f -o '" + trace.string() + "'"};
    // A tool built with LeakSanitizer (the ASan build's fake) cannot run
    // traced; its leak check is left out, nothing else.
    setup.environment.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    const SuiteRun run = run_suite(setup, folders_);
    EXPECT_EQ(run.exit_code, *fault == '\0' ? 0 : 1) << run.stdout_bytes << run.stderr_bytes;
    EXPECT_TRUE(contains(file_contents(trace), "execve(\"" FAKE_VESK_BINARY "\""))
        << file_contents(trace);
  }
}

// gdb runs the case to its end inside the seal; the exit code is judged
// (the debugger's, which gdb makes the tool's with `quit $_exitcode`), the
// checks of the output, which went to the terminal, are said to be left out,
// and the sandbox is kept for the user.
TEST_F(LivableSeal, OneCaseRunsUnderADebugger) {
  if (::access("/usr/bin/gdb", X_OK) != 0) GTEST_SKIP() << "gdb is not installed";
  for (const char* fault : {"", "exit_2@list_empty"}) {
    SuiteRunSetup setup = sealed_setup(folders_, fault);
    setup.arguments = {"--exact", "golden_list_empty", "--debugger",
                       "gdb -q -batch -ex run -ex 'quit $_exitcode' --args"};
    setup.environment.emplace_back("ASAN_OPTIONS", "detect_leaks=0");  // as under a tracer
    const SuiteRun run = run_suite(setup, folders_);
    if (*fault == '\0') {
      EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
      EXPECT_TRUE(contains(run.stdout_bytes, "[Inferior 1 (process "))
          << "the tool did not run under gdb: " << run.stdout_bytes;
      EXPECT_TRUE(contains(run.stdout_bytes, "the checks of its output were not made"))
          << run.stdout_bytes;
      // The home is the user's to look into: kept and named, passed or not.
      EXPECT_TRUE(contains(run.stdout_bytes, "    sandbox kept: ")) << run.stdout_bytes;
      EXPECT_FALSE(folders_.leftovers_in_tmp().empty());
    } else {
      EXPECT_EQ(run.exit_code, 1) << "the exit code went unjudged: " << run.stdout_bytes;
    }
  }
}

// A debugger or tracer with no case or several, an empty command, an
// unclosed quote, a program that is not there, both at once: refused.
TEST_F(LivableSeal, BadDebuggerAndTracerCommandsAreRefused) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{"--debugger", "gdb --args"}, "runs exactly one case; the filters select 15: "},
      {{"--tracer", "strace", "--exact", "no_such_case"}, "the filters select 0"},
      {{"--tracer", "  ", "--exact", "golden_list_empty"}, "the command is empty"},
      {{"--tracer", "strace -o 'x", "--exact", "golden_list_empty"}, "a quote is not closed"},
      {{"--tracer", "no-such-tracer-here", "--exact", "golden_list_empty"}, "no program"},
      {{"--tracer", "strace", "--debugger", "gdb", "--exact", "golden_list_empty"}, "not both"},
  };
  for (const auto& [arguments, said] : refused) {
    SuiteRunSetup setup = sealed_setup(folders_, "");
    setup.arguments = arguments;
    const SuiteRun run = run_suite(setup, folders_);
    EXPECT_EQ(run.exit_code, 2) << said << ": " << run.stdout_bytes;
    EXPECT_TRUE(contains(run.stderr_bytes, said)) << run.stderr_bytes;
  }
}

// --share-network keeps the host's network for the tool, and says so.
TEST_F(LivableSeal, TheHostsNetworkWhenAsked) {
  bool host_has_more_than_loopback = false;
  if (struct if_nameindex* interfaces = ::if_nameindex()) {
    for (const struct if_nameindex* each = interfaces; each->if_index != 0; ++each) {
      if (std::strcmp(each->if_name, "lo") != 0) host_has_more_than_loopback = true;
    }
    ::if_freenameindex(interfaces);
  }
  if (!host_has_more_than_loopback) GTEST_SKIP() << "this machine has no network but loopback";
  SuiteRunSetup setup = sealed_setup(folders_, "see_network_beyond_loopback@list_empty");
  setup.arguments = {"--share-network", "--exact", "golden_list_empty"};
  const SuiteRun run = run_suite(setup, folders_);
  EXPECT_TRUE(contains(run.stdout_bytes, "network: the host's (--share-network)\n"))
      << run.stdout_bytes;
  EXPECT_TRUE(contains(run.stdout_bytes, "fake_vesk: sees network interface")) << run.stdout_bytes;
}

// --no-capture shows each line the tool prints as it prints it, before the
// case's verdict, after the case's name when cases run at once, escaped as
// every text of a tool's is; what it printed is judged all the same.
TEST(LiveOutput, TheToolsLinesAreShownAsTheyComeAndStillJudged) {
  const std::string hint = "No online live agents. Pass --all to include offline.\n";
  {
    const ScenarioFolders folders;
    const SuiteRun run = run_suite({.arguments = {"--no-capture", "--test-threads", "1"},
                                    .fault = "lower_case_stderr@list_empty"},
                                   folders);
    EXPECT_EQ(run.exit_code, 1) << "the output went unjudged: " << run.stdout_bytes;
    std::string lower = hint;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t shown = run.stdout_bytes.find("\n" + lower);
    const std::size_t verdict = run.stdout_bytes.find("test golden_list_empty ... FAILED\n");
    ASSERT_NE(shown, std::string::npos) << run.stdout_bytes;
    EXPECT_LT(shown, verdict) << run.stdout_bytes;
  }
  {
    const ScenarioFolders folders;
    const SuiteRun run = run_suite({.arguments = {"--no-capture", "--test-threads", "4"},
                                    .fault = "forge_console_stderr@list_empty"},
                                   folders);
    // The tool's line tries to move the cursor up and forge a verdict.
    EXPECT_TRUE(contains(run.stdout_bytes,
                         "\ngolden_list_empty | \\u{1b}[2K\\u{1b}[1A\\rtest golden_list_empty"))
        << run.stdout_bytes;
    EXPECT_FALSE(contains(run.stdout_bytes, "\x1b")) << "a raw escape reached the report";
  }
}

}  // namespace
}  // namespace golden_live_faults
