// The stream for machines (--format json), read as a dashboard reads it:
// one JSON document a line, in the order the events happen, agreeing case
// by case with the JUnit report of the same run; the console report goes
// to stderr meanwhile. `--list --format json` names every case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "suite_run.h"
#include "xml_query.h"

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Each line of `text` parsed alone; a line that is no JSON object fails the
// test that reads it.
std::vector<Json> parsed_lines(std::string_view text) {
  std::vector<Json> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    EXPECT_NE(end, std::string_view::npos) << "the stream's last line has no line end";
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    Json parsed = Json::parse(line, nullptr, /*allow_exceptions=*/false);
    EXPECT_TRUE(parsed.is_object()) << "not a JSON object: " << line;
    if (parsed.is_object()) lines.push_back(std::move(parsed));
  }
  return lines;
}

std::string verdict_in_junit(const XmlQuery& xml, const std::string& testcase) {
  if (xml.count("count(" + testcase + "/failure)") > 0) return "failed";
  if (xml.count("count(" + testcase + "/flakyFailure)") > 0) return "flaky";
  if (xml.count("count(" + testcase + "/skipped)") > 0) return "not_run";
  if (xml.count("count(" + testcase + "/error)") > 0) return "stopped";
  return "passed";
}

// One case fails (its sandbox kept), one is flaky, the others pass: every
// line of the stream parses; the run starts and ends it; each case starts
// before it ends, once; and each case's end says what the JUnit report of
// the same run says of it.
TEST(JsonStream, ParsesLineByLineAndAgreesWithJUnit) {
  const ScenarioFolders folders;
  const fs::path report = folders.root() / "junit.xml";
  const SuiteRun run = run_suite({.arguments = {"--format", "json", "--junit", report.string(),
                                                "--retries", "1", "--keep-failed"},
                                  .fault = "exit_77@list_empty,fail_first_try@unknown_cmd"},
                                 folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 1);
  const std::vector<Json> events = parsed_lines(run.stdout_bytes);
  ASSERT_GE(events.size(), 2u) << run.stdout_bytes;
  EXPECT_EQ(events.front()["event"], "run_start");
  EXPECT_EQ(events.front()["selected"], case_count());
  EXPECT_EQ(events.front()["tool"], FAKE_VESK_BINARY);
  EXPECT_EQ(events.back()["event"], "run_end");
  EXPECT_EQ(events.back()["exit_status"], 1);
  EXPECT_EQ(events.back()["failed"], 1);
  EXPECT_EQ(events.back()["flaky"], 1);
  EXPECT_EQ(events.back()["passed"], case_count() - 2);

  std::map<std::string, Json> ends;
  std::map<std::string, int> started;
  for (const Json& event : events) {
    const std::string name = event.value("name", "");
    if (event["event"] == "case_start") {
      EXPECT_EQ(ends.count(name), 0u) << name << " started after it ended";
      ++started[name];
    } else if (event["event"] == "case_end") {
      EXPECT_EQ(started[name], 1) << name;
      EXPECT_TRUE(ends.emplace(name, event).second) << name << " ended twice";
    }
  }
  const XmlQuery xml(report);
  ASSERT_EQ(ends.size(), static_cast<std::size_t>(xml.count("count(//testcase)")));
  for (const auto& [name, end] : ends) {
    const std::string testcase = "//testcase[@name='" + name + "']";
    ASSERT_EQ(xml.count("count(" + testcase + ")"), 1) << name;
    EXPECT_EQ(end["verdict"], verdict_in_junit(xml, testcase)) << name;
    EXPECT_EQ(end["file"], xml.value("string(" + testcase + "/@file)")) << name;
    EXPECT_EQ(std::to_string(end["line"].get<int>()), xml.value("string(" + testcase + "/@line)"));
    EXPECT_EQ("golden_live." + end["family"].get<std::string>(),
              xml.value("string(" + testcase + "/@classname)"));
  }

  // The failure: its check and first line as the JUnit message gives them,
  // the whole message as JUnit's text begins, and the sandbox it kept.
  const Json& failed = ends.at("golden_list_empty");
  const std::string message = failed["message"];
  EXPECT_EQ(failed["check"].get<std::string>() +
                " check failed: " + message.substr(0, message.find('\n')),
            xml.value("string(//testcase[@name='golden_list_empty']/failure/@message)"));
  EXPECT_EQ(xml.value("string(//testcase[@name='golden_list_empty']/failure)").rfind(message, 0),
            0u);
  ASSERT_TRUE(failed["sandbox_kept"].is_string());
  EXPECT_TRUE(fs::is_directory(failed["sandbox_kept"].get<std::string>()));
  fs::remove_all(failed["sandbox_kept"].get<std::string>());
  // The flaky case: its first failure, and the retry it took.
  const Json& flaky = ends.at("golden_unknown_cmd");
  EXPECT_EQ(flaky["retries"], 1);
  EXPECT_NE(flaky["message"].get<std::string>().find("77"), std::string::npos);
  EXPECT_EQ(ends.at("golden_context_save")["message"], nullptr);

  // The console report went to stderr, whole.
  const SuiteReport console = parse_report(run.stderr_bytes);
  EXPECT_EQ(console.failed, 1u) << run.stderr_bytes;
  EXPECT_EQ(console.outcomes.size(), case_count() - 1) << "all but the flaky case";
}

// A run that stops at its first failure still ends every selected case in
// the stream: those never started as not run, as JUnit skips them.
TEST(JsonStream, CasesNeverStartedEndAsNotRun) {
  const ScenarioFolders folders;
  const SuiteRun run =
      run_suite({.arguments = {"--format", "json", "--fail-fast", "--test-threads", "1"},
                 .fault = "exit_77@any"},
                folders);
  std::size_t not_run = 0, ends = 0;
  for (const Json& event : parsed_lines(run.stdout_bytes)) {
    if (event["event"] != "case_end") continue;
    ++ends;
    if (event["verdict"] == "not_run") ++not_run;
  }
  EXPECT_EQ(ends, case_count());
  EXPECT_EQ(not_run, case_count() - 1);
}

// `--list --format json`: one object a case, named, in its family, with its
// source and where it comes from: the program's own cases and case files.
TEST(JsonStream, ListsEveryCaseWithItsKind) {
  const ScenarioFolders folders;
  const fs::path root = folders.root() / "project";
  fs::create_directories(root / "tests/golden/live/cases");
  { std::ofstream(root / "tests/golden/live/cases/from_a_file.toml") << "args = [\"list\"]\n"; }
  const SuiteRun run = run_suite(
      {.arguments = {"--list", "--format", "json", "--project-root", root.string()}}, folders);
  EXPECT_EQ(run.exit_code, 0) << run.stderr_bytes;
  const std::vector<Json> entries = parsed_lines(run.stdout_bytes);
  ASSERT_EQ(entries.size(), case_count() + 1) << run.stdout_bytes;
  std::vector<std::string> built_in;
  for (const Json& entry : entries) {
    EXPECT_TRUE(entry["file"].is_string() && entry["line"].is_number_integer()) << entry;
    if (entry["name"] == "from_a_file") {
      EXPECT_EQ(entry["kind"], "case_file");
      EXPECT_EQ(entry["family"], "data");
      EXPECT_EQ(entry["file"], "tests/golden/live/cases/from_a_file.toml");
    } else {
      EXPECT_EQ(entry["kind"], "built_in") << entry;
      built_in.push_back(entry["name"]);
    }
  }
  EXPECT_EQ(built_in, all_case_names());
}

}  // namespace
}  // namespace golden_live_faults
