// Cases written as files under a project root (tests/golden/live/cases),
// run as a black box: the ten command cases as case files fail exactly where
// their built-in twins fail; a wrong case file stops the run before any case;
// --bless writes a new case's golden files; a case file is listed, sharded
// and reported in JUnit like any case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "case_file_project.h"
#include "suite_run.h"
#include "xml_query.h"

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;

/// The twins of the ten command cases, from the fixture folder.
std::map<std::string, std::string> twin_files() {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(DATA_TWINS_DIR)) {
    files[entry.path().filename().string()] = file_contents(entry.path());
  }
  return files;
}

// Each built-in command case and its case-file twin.
const std::map<std::string, std::string> kTwins = {
    {"golden_list_empty", "twin_list_empty"},
    {"golden_list_psyches_empty", "twin_list_psyches_empty"},
    {"golden_unknown_cmd", "twin_unknown_cmd"},
    {"golden_pulse_wait_too_short", "twin_pulse_wait_too_short"},
    {"golden_psyche_download_none", "twin_psyche_download_none"},
    {"golden_clear_psyche_none", "twin_clear_psyche_none"},
    {"golden_context_save", "twin_context_save"},
    {"golden_psyche_download_exists", "twin_psyche_download_exists"},
    {"fork_no_context_exits_1", "twin_fork_no_context"},
    {"fork_invalid_src_id_rejected", "twin_fork_invalid_src"},
};

// A message with each sandbox home's unique name made one and the same.
std::string without_sandbox_names(const std::string& message) {
  static const std::regex sandbox("golden_live-[A-Za-z0-9_-]+");
  return std::regex_replace(message, sandbox, "golden_live-*");
}

struct TwinRow {
  std::string fault;         ///< FAKE_VESK_FAULT
  std::string failing_case;  ///< the built-in case it fails; empty: none
};

void PrintTo(const TwinRow& row, std::ostream* out) { *out << row.fault; }

// The fault tool's rows for the ten command cases: exit codes, signals,
// streams swapped, texts changed, files missing or unreadable, and faults
// that must not fail a case.
const std::vector<TwinRow> kTwinRows = {
    {"exit_77@list_empty", "golden_list_empty"},
    {"swap_streams@list_empty", "golden_list_empty"},
    {"list_hint_truncated", "golden_list_empty"},
    {"list_stdout_trailing_newline", "golden_list_empty"},
    {"psyches_no_full_stop", "golden_list_psyches_empty"},
    {"exit_1@unknown_cmd", "golden_unknown_cmd"},
    {"unknown_usage_without_word", "golden_unknown_cmd"},
    {"unknown_usage_lower_case", "golden_unknown_cmd"},
    {"unknown_usage_alone", ""},
    {"lower_case_stderr@pulse_wait_too_short", "golden_pulse_wait_too_short"},
    {"download_none_space_after_colon", "golden_psyche_download_none"},
    {"killed_by_signal@clear_psyche_none", "golden_clear_psyche_none"},
    {"exit_77@context_save", "golden_context_save"},
    {"context_not_saved", "golden_context_save"},
    {"context_directory", "golden_context_save"},
    {"context_dangling_link", "golden_context_save"},
    {"context_ill_formed", "golden_context_save"},
    {"context_upper_case", "golden_context_save"},
    {"context_summary_alone", ""},
    {"download_capitalised", "golden_psyche_download_exists"},
    {"swap_streams@psyche_download_exists", "golden_psyche_download_exists"},
    {"exit_2@fork_no_context", "fork_no_context_exits_1"},
    {"swap_streams@fork_no_context", "fork_no_context_exits_1"},
    {"fork_tag_among_lines", ""},
    {"terminated_by_signal@fork_invalid_src", "fork_invalid_src_id_rejected"},
    {"empty_stderr@fork_invalid_src", "fork_invalid_src_id_rejected"},
    {"stderr_ill_formed_beside@fork_invalid_src", ""},
};

class DataTwinTest : public ::testing::TestWithParam<TwinRow> {};

// Under each fault, every twin has its built-in case's verdict and, when it
// fails, the very same message (sandbox names aside); the fault fails the
// case it targets.
TEST_P(DataTwinTest, EachTwinFailsExactlyWhereItsBuiltInCaseFails) {
  const TwinRow& row = GetParam();
  const ScenarioFolders folders;
  const fs::path root = scratch_root(folders, twin_files());
  const SuiteRun run =
      run_suite({.arguments = {"--project-root", root.string()}, .fault = row.fault}, folders);

  ASSERT_EQ(run.report.outcomes.size(), case_count() + kTwins.size()) << run.stdout_bytes;
  for (const auto& [built_in, twin] : kTwins) {
    ASSERT_TRUE(run.report.outcomes.count(built_in) && run.report.outcomes.count(twin)) << twin;
    const bool passed = run.report.outcomes.at(built_in);
    EXPECT_EQ(passed, built_in != row.failing_case) << built_in << " under " << row.fault;
    EXPECT_EQ(run.report.outcomes.at(twin), passed) << twin << " under " << row.fault;
    if (passed || !run.report.outcomes.count(twin) || run.report.outcomes.at(twin)) continue;
    EXPECT_EQ(without_sandbox_names(run.report.messages.at(twin)),
              without_sandbox_names(run.report.messages.at(built_in)))
        << twin << " under " << row.fault;
  }
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

INSTANTIATE_TEST_SUITE_P(Twins, DataTwinTest, ::testing::ValuesIn(kTwinRows),
                         [](const ::testing::TestParamInfo<TwinRow>& param) {
                           std::string name = param.param.fault;
                           for (char& c : name) {
                             if (c == '@') c = '_';
                           }
                           return name;
                         });

struct BrokenFile {
  std::string name;      ///< the test's name
  std::string file;      ///< the case file's name
  std::string text;      ///< what it holds
  std::string location;  ///< ":<line>:<column>: " after the file's path
  std::string what;      ///< text the error holds after the location
};

void PrintTo(const BrokenFile& row, std::ostream* out) { *out << row.name; }

const std::vector<BrokenFile> kBrokenFiles = {
    {"syntax_error", "broken.toml", "args = [\"list\"\nexit = 0\n", ":2:1: ", ""},
    {"unknown_key", "typo.toml", "args = [\"list\"]\n\n[stdout]\ngoldne = true\n",
     ":4:1: ", "unknown key 'goldne' in [stdout]"},
    {"unknown_top_key", "typo.toml", "arg = [\"list\"]\n",
     ":1:1: ", "unknown key 'arg' at the top of the case file"},
    {"wrong_type", "typed.toml", "args = \"list\"\n",
     ":1:8: ", "'args' must be an array of texts, not a text"},
    {"exit_wrong_type", "typed.toml", "args = [\"list\"]\nexit = \"0\"\n",
     ":2:8: ", "'exit' must be an integer or a table, not a text"},
    {"args_missing", "bare.toml", "exit = 0\n", ":1:1: ", "'args' is missing"},
    {"clash_with_built_in_name", "golden_list_empty.toml", "args = [\"list\"]\n",
     ":1:1: ", "clashes with the built-in case golden_list_empty"},
    {"clash_with_golden_files", "list_empty.toml", "args = [\"list\"]\n",
     ":1:1: ", "clashes with the built-in case golden_list_empty"},
    {"missing_named_golden", "named.toml",
     "args = [\"list\"]\nstdout = { golden = \"lsit_empty\" }\n",
     ":2:21: ", "the golden file tests/golden/live/lsit_empty.stdout does not exist"},
    {"sandbox_variable", "homeless.toml", "args = [\"list\"]\nenv = { HOME = \"/\" }\n",
     ":2:9: ", "'HOME' keeps the tool inside its sandbox home"},
    {"path_out_of_home", "escape.toml", "args = [\"list\"]\ncwd = \"../outside\"\n",
     ":2:7: ", "the path must stay inside the sandbox home"},
    // A path that ends in ".." leaves the home as surely as one that starts so.
    {"path_ending_in_dot_dot", "up.toml", "args = [\"list\"]\ncwd = \"..\"\n",
     ":2:7: ", "the path must stay inside the sandbox home"},
    {"path_climbing_back_out", "climb.toml", "args = [\"list\"]\ncwd = \"a/../..\"\n",
     ":2:7: ", "the path must stay inside the sandbox home"},
    {"unknown_placeholder", "placed.toml", "args = [\"list\", \"${pids}\"]\n",
     ":1:17: ", "unknown placeholder ${pids}"},
    {"name_not_snake_case", "List All.toml", "args = [\"list\"]\n",
     ":1:1: ", "holds characters other than a-z, 0-9, '_' and '-'"},
};

class BrokenCaseFileTest : public ::testing::TestWithParam<BrokenFile> {};

// Exit 2 with "<file>:<line>:<column>: <what>", no case run, no tool started;
// the listing is refused the same way.
TEST_P(BrokenCaseFileTest, StopsTheRunBeforeAnyCase) {
  const BrokenFile& row = GetParam();
  const ScenarioFolders folders;
  const fs::path root = scratch_root(folders, {{row.file, row.text}});
  const std::string path = (root / "tests/golden/live/cases" / row.file).string();

  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--list"}}) {
    std::vector<std::string> arguments = {"--project-root", root.string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const SuiteRun run = run_suite({.arguments = arguments}, folders);
    EXPECT_EQ(run.exit_code, 2) << run.stderr_bytes;
    const std::string err = run.stderr_text();
    const std::size_t at = err.find("error: " + path + row.location);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_NE(err.substr(at, err.find('\n', at) - at).find(row.what), std::string::npos) << err;
    EXPECT_EQ(run.stdout_text().find("test "), std::string::npos) << run.stdout_bytes;
    EXPECT_EQ(run.stdout_text().find(": test"), std::string::npos) << run.stdout_bytes;
  }
  EXPECT_FALSE(fs::exists(folders.record()) && !fs::is_empty(folders.record()))
      << "a tool was started";
}

INSTANTIATE_TEST_SUITE_P(CaseFiles, BrokenCaseFileTest, ::testing::ValuesIn(kBrokenFiles),
                         [](const ::testing::TestParamInfo<BrokenFile>& param) {
                           return param.param.name;
                         });

struct ControlBytesRow {
  std::string name;
  std::string file;  ///< the case file's name
  std::string text;
  std::string line;  ///< the error line after "error: <case folder>/"
};

void PrintTo(const ControlBytesRow& row, std::ostream* out) { *out << row.name; }

const std::vector<ControlBytesRow> kControlBytesRows = {
    {"escape_in_a_key", "keyed.toml", "args = [\"list\"]\n\"\\u001b[2J\\u001b[1;1H\" = 1\n",
     "keyed.toml:2:1: unknown key '\\u{1b}[2J\\u{1b}[1;1H' at the top of the case file (known "
     "keys: args, cwd, env, start_failure, fixture, exit, stdout, stderr, file, json, redactions, "
     "redact)"},
    {"ill_formed_byte_and_line_feed_in_the_name", "bad\xff\nname.toml", "args = [\"list\"]\n",
     "bad\\xff\\nname.toml:1:1: the case is named after its file, and 'bad\\xff\\nname' holds "
     "characters other than a-z, 0-9, '_' and '-'"},
};

class ControlBytesTest : public ::testing::TestWithParam<ControlBytesRow> {};

// What a case file's name or keys hold is shown escaped, on the one line of
// its error: no terminal control reaches the console, no line is broken,
// no byte that is not UTF-8 is printed.
TEST_P(ControlBytesTest, CaseFileErrorsShowThemEscaped) {
  const ControlBytesRow& row = GetParam();
  const ScenarioFolders folders;
  const fs::path root = scratch_root(folders, {{row.file, row.text}});
  const SuiteRun run = run_suite({.arguments = {"--project-root", root.string()}}, folders);
  EXPECT_EQ(run.exit_code, 2) << run.stderr_bytes;
  const std::string folder = (root / "tests/golden/live/cases").string();
  EXPECT_EQ(std::string_view(run.stderr_bytes), "error: " + folder + "/" + row.line + "\n");
}

INSTANTIATE_TEST_SUITE_P(CaseFiles, ControlBytesTest, ::testing::ValuesIn(kControlBytesRows),
                         [](const ::testing::TestParamInfo<ControlBytesRow>& param) {
                           return param.param.name;
                         });

struct LinkedFixtureRow {
  std::string name;
  std::string link;  ///< made in the case folder, to the scenario's folder outside
  std::string text;  ///< of linked.toml
  std::string what;  ///< the error after "<file>:"
};

void PrintTo(const LinkedFixtureRow& row, std::ostream* out) { *out << row.name; }

const std::vector<LinkedFixtureRow> kLinkedFixtureRows = {
    // A fixture written under the copy of a link would land outside.
    {"link_in_the_copied_folder", "files/out",
     "args = [\"list\"]\n[[fixture]]\npath = \"stuff\"\ncopy = \"files\"\n"
     "[[fixture]]\npath = \"stuff/out/precious.txt\"\ntext = \"overwritten\\n\"\n",
     "4:8: 'copy' = \"files\": files/out is a link; a fixture folder holds folders and files "
     "only"},
    {"copied_folder_is_a_link", "linked",
     "args = [\"list\"]\n[[fixture]]\npath = \"stuff\"\ncopy = \"linked\"\n",
     "4:8: 'copy' = \"linked\": linked is a link; a fixture folder holds folders and files "
     "only"},
};

class LinkedFixtureTest : public ::testing::TestWithParam<LinkedFixtureRow> {};

// A fixture folder that is, or holds, a link to a folder outside: the run
// stops before any case, naming the file, line and link; nothing outside
// changes and no tool starts.
TEST_P(LinkedFixtureTest, StopsTheRunAndChangesNothingOutside) {
  const LinkedFixtureRow& row = GetParam();
  const ScenarioFolders folders;
  const fs::path precious = folders.outside() / "precious.txt";
  write_text(precious, "keep me\n");
  const fs::path root = scratch_root(folders, {{"linked.toml", row.text}});
  const fs::path cases = root / "tests/golden/live/cases";
  fs::create_directories((cases / row.link).parent_path());
  fs::create_directory_symlink(folders.outside(), cases / row.link);

  const SuiteRun run = run_suite({.arguments = {"--project-root", root.string()}}, folders);

  EXPECT_EQ(file_contents(precious), "keep me\n");
  EXPECT_EQ(run.exit_code, 2) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(std::string_view(run.stderr_bytes),
            "error: " + (cases / "linked.toml").string() + ":" + row.what + "\n");
  EXPECT_TRUE(fs::is_empty(folders.record())) << "a tool was started";
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

INSTANTIATE_TEST_SUITE_P(CaseFiles, LinkedFixtureTest, ::testing::ValuesIn(kLinkedFixtureRows),
                         [](const ::testing::TestParamInfo<LinkedFixtureRow>& param) {
                           return param.param.name;
                         });

// A fixture folder is copied whole, nested folders and files, and a text
// fixture is written beside it; the tool finds both, and what the case
// checks of them holds.
TEST(DataCaseFixtures, CopiesAFolderAndWritesATextInTheHome) {
  const ScenarioFolders folders;
  const fs::path root = scratch_root(
      folders, {{"copied.toml",
                 "args = [\"list\"]\n"
                 "[[fixture]]\npath = \"stuff\"\ncopy = \"tree\"\n"
                 "[[fixture]]\npath = \"stuff/a/beside.txt\"\ntext = \"written\\n\"\n"
                 "[[file]]\npath = \"stuff/a/b/deep.txt\"\nequals = \"copied\\n\"\n"
                 "[[file]]\npath = \"stuff/top.txt\"\nequals = \"\"\n"
                 "[[file]]\npath = \"stuff/a/beside.txt\"\nequals = \"written\\n\"\n"}});
  const fs::path tree = root / "tests/golden/live/cases/tree";
  write_text(tree / "a" / "b" / "deep.txt", "copied\n");
  write_text(tree / "top.txt", "");
  const SuiteRun run =
      run_suite({.arguments = {"--project-root", root.string(), "--exact", "copied"}}, folders);
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(run.report.outcomes, (std::map<std::string, bool>{{"copied", true}}))
      << run.stdout_bytes;
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

// The placeholders of a case file's environment are filled before the tool
// sees it (here it names a file after ${pid}), and a JSON Pointer's ~1 and
// ~0 stand for "/" and "~" in the members' names.
TEST(DataCaseFixtures, PlaceholdersInEnvAndEscapedPointersReachWhatTheyName) {
  const ScenarioFolders folders;
  const std::string record = folders.record().string();
  const fs::path root = scratch_root(
      folders, {{"pid_in_env.toml",
                 "args = [\"list\"]\n"
                 "env = { FAKE_VESK_FAULT = \"write_outside@list_empty\", FAKE_VESK_WRITE_TO = \"" +
                     record + "/pid-${pid}\" }\n"},
                {"escaped_pointer.toml",
                 "args = [\"list\"]\n"
                 "env = { FAKE_VESK_FAULT = \"stdout_json_escaped_names@list_empty\" }\n"
                 "[json]\ncheck = [\n"
                 "  { pointer = \"/a~1b\", equals = \"slash\" },\n"
                 "  { pointer = \"/m~0n\", equals = \"tilde\" },\n"
                 "  { pointer = \"/a/b\", equals = \"nested\" },\n]\n"}});
  const SuiteRun run = run_suite(
      {.arguments = {"--project-root", root.string(), "pid_in_env", "escaped_pointer"}}, folders);
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(run.report.passed, 2u) << run.stdout_bytes;
  std::vector<std::string> named;
  for (const fs::directory_entry& entry : fs::directory_iterator(folders.record())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("pid-", 0) == 0) named.push_back(name);
  }
  ASSERT_EQ(named.size(), 1u) << "the tool wrote no file named after ${pid}";
  EXPECT_TRUE(std::regex_match(named[0], std::regex("pid-[0-9]+"))) << named[0];
}

const std::string kNewCase =
    "# A case whose golden files --bless makes.\n"
    "args = [\"list\"]\n"
    "exit = { golden = true }\n"
    "stdout = { golden = true }\n"
    "stderr = { golden = true, contains = [\"No online live agents.\"] }\n";

// --bless creates the three golden files of a new case with what the tool
// printed and leaves the case file as it was; a plain run then passes.
TEST(DataCaseBless, CreatesTheGoldenFilesOfANewCase) {
  const ScenarioFolders folders;
  const fs::path root = scratch_root(folders, {{"new_case.toml", kNewCase}});
  const fs::path golden = root / "tests/golden/live";

  const SuiteRun blessed = run_suite(
      {.arguments = {"--project-root", root.string(), "--bless", "--exact", "new_case"}}, folders);
  EXPECT_EQ(blessed.exit_code, 0) << blessed.stdout_bytes << blessed.stderr_bytes;
  const std::string report = blessed.stdout_text();
  for (const std::string extension : {".exitcode", ".stdout", ".stderr"}) {
    EXPECT_NE(report.find("created tests/golden/live/new_case" + extension), std::string::npos)
        << report;
  }
  EXPECT_NE(report.find("; 3 golden files blessed"), std::string::npos) << report;
  EXPECT_EQ(file_contents(golden / "new_case.exitcode"),
            std::to_string(golden_exit_code("list_empty")) + "\n");
  EXPECT_EQ(file_contents(golden / "new_case.stdout"), golden_stdout("list_empty"));
  EXPECT_EQ(file_contents(golden / "new_case.stderr"),
            "No online live agents. Pass --all to include offline.\n");
  EXPECT_EQ(file_contents(golden / "cases/new_case.toml"), kNewCase);

  const SuiteRun plain =
      run_suite({.arguments = {"--project-root", root.string(), "--exact", "new_case"}}, folders);
  EXPECT_EQ(plain.exit_code, 0) << plain.stdout_bytes;
  EXPECT_EQ(plain.report.passed, 1u);
}

// Without --bless the missing golden file fails the case, saying --bless
// makes it; nothing is written.
TEST(DataCaseBless, WithoutBlessAMissingGoldenFileFailsTheCase) {
  const ScenarioFolders folders;
  const fs::path root = scratch_root(folders, {{"new_case.toml", kNewCase}});
  const SuiteRun run =
      run_suite({.arguments = {"--project-root", root.string(), "--exact", "new_case"}}, folders);
  EXPECT_EQ(run.exit_code, 1);
  ASSERT_TRUE(run.report.messages.count("new_case")) << run.stdout_bytes;
  EXPECT_NE(run.report.messages.at("new_case")
                .find("golden file: tests/golden/live/new_case.exitcode does not exist; --bless "
                      "creates it"),
            std::string::npos)
      << run.report.messages.at("new_case");
  EXPECT_FALSE(fs::exists(root / "tests/golden/live/new_case.exitcode"));
}

const std::string kListedCase =
    "args = [\"list\"]\n"
    "exit = 0\n"
    "[[stderr.contains]]\n"
    "any_of = [\"No online live agents.\"]\n";

// A case file is selected like a built-in case: listed with its family,
// run by its name alone, and in exactly one shard of each split.
TEST(DataCaseListing, ListedFilteredAndInOneShardOnly) {
  const ScenarioFolders folders;
  const fs::path root = scratch_root(folders, {{"listed_case.toml", kListedCase}});
  const std::string root_text = root.string();

  const SuiteRun list = run_suite({.arguments = {"--project-root", root_text, "--list"}}, folders);
  EXPECT_NE(list.stdout_text().find("\nlisted_case: test\n"), std::string::npos)
      << list.stdout_bytes;
  const SuiteRun families =
      run_suite({.arguments = {"--project-root", root_text, "--list-families"}}, folders);
  EXPECT_NE(families.stdout_text().find("\nlisted_case: data\n"), std::string::npos)
      << families.stdout_bytes;

  const SuiteRun alone =
      run_suite({.arguments = {"--project-root", root_text, "--exact", "listed_case"}}, folders);
  EXPECT_EQ(alone.exit_code, 0) << alone.stdout_bytes;
  EXPECT_EQ(alone.report.outcomes, (std::map<std::string, bool>{{"listed_case", true}}));

  for (const int shards : {2, 3, 7}) {
    int seen = 0;
    for (int k = 1; k <= shards; ++k) {
      const std::string shard = std::to_string(k) + "/" + std::to_string(shards);
      const SuiteRun part = run_suite(
          {.arguments = {"--project-root", root_text, "--shard", shard, "--list"}}, folders);
      if (part.stdout_text().find("listed_case: test\n") != std::string::npos) ++seen;
    }
    EXPECT_EQ(seen, 1) << shards << " shards";
  }
}

// The JUnit report names a case file's case with its family and the file
// and line it comes from; a failing one shows the file in the console too.
TEST(DataCaseListing, JUnitAndConsoleNameTheCaseFile) {
  const ScenarioFolders folders;
  const fs::path root = scratch_root(folders, {{"listed_case.toml", kListedCase}});
  const fs::path junit = folders.root() / "junit.xml";
  const SuiteRun run = run_suite({.arguments = {"--project-root", root.string(), "--junit",
                                                junit.string(), "--exact", "listed_case"},
                                  .fault = "exit_77@list_empty"},
                                 folders);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.stdout_text().find("---- listed_case ----"), std::string::npos);
  EXPECT_NE(run.stdout_text().find("(case defined at tests/golden/live/cases/listed_case.toml:1)"),
            std::string::npos)
      << run.stdout_bytes;

  const XmlQuery xml(junit);
  ASSERT_EQ(xml.parse_errors(), "");
  const std::string at = "//testcase[@name='listed_case']";
  EXPECT_EQ(xml.count("count(" + at + ")"), 1);
  EXPECT_EQ(xml.value("string(" + at + "/@classname)"), "golden_live.data");
  EXPECT_EQ(xml.value("string(" + at + "/@file)"), "tests/golden/live/cases/listed_case.toml");
  EXPECT_EQ(xml.value("string(" + at + "/@line)"), "1");
  EXPECT_EQ(xml.count("count(" + at + "/failure)"), 1);
}

}  // namespace
}  // namespace golden_live_faults
