// The JUnit report, read back by xmllint: every selected case with its
// family, and a failure's whole text kept visible whatever bytes the tool
// printed, in a file that is only ever there whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "suite_run.h"
#include "test_support/file_contents.h"
#include "xml_query.h"

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;

/// The family a case's name begins with, as JUnit class names carry it.
std::string family_of(const std::string& case_name) {
  for (const std::string family : {"golden", "fork", "pick_spec"}) {
    if (case_name.rfind(family + "_", 0) == 0) return family;
  }
  return "(none)";
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

/// One text as the console shows it, and as the JUnit report does.
struct VisibleEscape {
  std::string console;
  std::string xml;
};

// The console escapes every control character but line feed and tab; XML
// 1.0 holds CR and DEL as they are, and cannot hold U+FFFE or U+FFFF, which
// the report escapes instead. Everything else is shown alike.
const std::vector<VisibleEscape> kVisibleEscapes = {
    {"\\r", "\r"},
    {"\\u{7f}", "\x7f"},
    {"\xEF\xBF\xBE", "\\u{fffe}"},
    {"\xEF\xBF\xBF", "\\u{ffff}"},
};

/// The console's failure text as the JUnit report must show it.
std::string shown_in_xml(std::string text) {
  for (const VisibleEscape& escape : kVisibleEscapes)
    text = replace_all(text, escape.console, escape.xml);
  return text;
}

std::string failure_of(const std::string& case_name) {
  return "//testcase[@name='" + case_name + "']/failure";
}

// A run with passing cases and two failures whose texts hold NUL, C0
// controls, `]]>`, `&`, markup, CR, U+FFFE/U+FFFF and decoded ill-formed
// UTF-8 (list_empty's stderr), and a sandbox path under a TEST_TMPDIR that
// is not UTF-8: the report parses, names every case once with its family,
// and each failure holds the console's whole text, with nothing dropped.
TEST(JUnitReport, HoldsEveryCaseAndEachFailureWhole) {
  const ScenarioFolders folders;
  const fs::path odd_tmp = folders.root() / "sandboxes-\xFF\xFE";
  fs::create_directory(odd_tmp);
  const fs::path report = folders.root() / "reports" / "nested" / "golden_live.xml";
  const SuiteRun run = run_suite({.arguments = {"--junit", report.string()},
                                  .fault = "list_hint_xml_hostile,context_dangling_link",
                                  .environment = {{"TEST_TMPDIR", odd_tmp.string()}}},
                                 folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes << run.stderr_bytes;
  ASSERT_EQ(run.report.failed, 2u) << run.stdout_bytes;
  const std::string& list_message = run.report.messages.at("golden_list_empty");
  const std::string& context_message = run.report.messages.at("golden_context_save");
  // The faults did put the hostile bytes into the console's texts, which
  // show them as escapes.
  ASSERT_NE(list_message.find("nul[\\0]"), std::string::npos) << list_message;
  // The harness makes every message valid UTF-8 before any report sees it.
  ASSERT_NE(context_message.find("sandboxes-\xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos)
      << context_message;

  const XmlQuery xml(report);
  ASSERT_EQ(xml.parse_errors(), "");
  // Some report viewers read only a `testsuites` root.
  EXPECT_EQ(xml.count("count(/testsuites)"), 1);
  EXPECT_EQ(xml.count("count(/testsuites/testsuite)"), 1);
  EXPECT_EQ(xml.value("string(/testsuites/testsuite/@name)"), "golden_live");
  EXPECT_EQ(xml.value("string(/testsuites/testsuite/@tests)"), std::to_string(case_count()));
  EXPECT_EQ(xml.value("string(/testsuites/testsuite/@failures)"), "2");
  EXPECT_EQ(xml.value("string(/testsuites/@tests)"), std::to_string(case_count()));
  EXPECT_EQ(xml.value("string(/testsuites/@failures)"), "2");
  EXPECT_EQ(xml.count("count(//testcase)"), static_cast<int>(case_count()));
  EXPECT_EQ(xml.count("count(//testcase[failure])"), 2);
  for (const std::string& name : all_case_names()) {
    const std::string testcase = "//testcase[@name='" + name + "']";
    EXPECT_EQ(xml.count("count(" + testcase + ")"), 1) << name;
    EXPECT_EQ(xml.value("string(" + testcase + "/@classname)"), "golden_live." + family_of(name));
    EXPECT_GE(std::stod(xml.value("string(" + testcase + "/@time)")), 0.0) << name;
  }

  // Each failure's text ends with how to run its case alone; its message
  // names the check that failed, when the harness's own check did.
  const struct {
    std::string name, message, check;
  } failures[] = {{"golden_list_empty", list_message, "required text check failed: "},
                  {"golden_context_save", context_message, ""}};
  for (const auto& [name, message, check] : failures) {
    const std::string shown = shown_in_xml(message);
    EXPECT_EQ(xml.value("string(" + failure_of(name) + ")"),
              shown + "\nrun this case alone: golden_live --exact " + name)
        << name;
    EXPECT_EQ(xml.value("string(" + failure_of(name) + "/@message)"),
              check + shown.substr(0, shown.find('\n')))
        << name;
  }
  EXPECT_NE(xml.value("string(" + failure_of("golden_list_empty") + ")")
                .find("]]> & <b>&amp;</b> \"q\" 'a' \\u{1}\\u{1b}[31m\x7f cr[\r] "
                      "\\u{fffe}\\u{ffff} bad[\xEF\xBF\xBD"),
            std::string::npos);

  // Written whole, then renamed: nothing else is left beside the report.
  std::vector<std::string> beside;
  for (const fs::directory_entry& entry : fs::directory_iterator(report.parent_path())) {
    beside.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(beside, std::vector<std::string>{"golden_live.xml"});
  EXPECT_EQ(leftovers_in(odd_tmp), std::vector<std::string>{});
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

// One failure of each kind of check in one run: the JUnit message names the
// check before the failure's first line, and both reports end each failure
// with how to run its case alone.
TEST(JUnitReport, MessageNamesTheCheckThatFailed) {
  const struct {
    std::string fault;
    std::string failing_case;
    std::string message_start;
  } rows[] = {
      {"swap_streams@list_empty", "golden_list_empty",
       "golden stdout check failed: assertion `left == right` failed"},
      {"exit_77@pulse_wait_too_short", "golden_pulse_wait_too_short",
       "golden exit code check failed: assertion `left == right` failed: exit code mismatch for "
       "pulse_wait_too_short"},
      {"exit_2@fork_no_context", "fork_no_context_exits_1",
       "exit code check failed: assertion `left == right` failed"},
      {"empty_stderr@fork_invalid_src", "fork_invalid_src_id_rejected",
       "required text check failed: fork_invalid_src stderr should contain 'INVALID_SRC:', got: "},
      {"auto_kind_pick", "pick_spec_one_offline_agent_emits_auto",
       "pick-spec member /kind check failed: assertion `left == right` failed"},
      {"swap_streams@pick_resolve", "pick_spec_resolve_invalid_id_returns_error",
       "pick-spec document check failed: valid JSON on resolve: "},
  };
  std::string faults;
  for (const auto& row : rows) faults += (faults.empty() ? "" : ",") + row.fault;
  const ScenarioFolders folders;
  const fs::path report = folders.root() / "golden_live.xml";
  const SuiteRun run =
      run_suite({.arguments = {"--junit", report.string()}, .fault = faults}, folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.report.failed, std::size(rows)) << run.stdout_bytes;
  const XmlQuery xml(report);
  ASSERT_EQ(xml.parse_errors(), "");
  for (const auto& row : rows) {
    const std::string message = xml.value("string(" + failure_of(row.failing_case) + "/@message)");
    EXPECT_EQ(message.substr(0, row.message_start.size()), row.message_start) << row.fault;
    const std::string alone = "run this case alone: golden_live --exact " + row.failing_case;
    const std::string text = xml.value("string(" + failure_of(row.failing_case) + ")");
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), alone.size())), alone) << row.fault;
    EXPECT_NE(run.stdout_bytes.find(")\n" + alone + "\n"), std::string::npos) << row.fault;
  }
}

struct ReportDestination {
  std::string name;
  bool junit_option;     ///< --junit <root>/option.xml
  bool xml_output_file;  ///< XML_OUTPUT_FILE=<root>/variable.xml
  std::vector<std::string> written;
};

void PrintTo(const ReportDestination& row, std::ostream* out) { *out << row.name; }

class ReportDestinationTest : public ::testing::TestWithParam<ReportDestination> {};

// --junit wins over XML_OUTPUT_FILE, which serves when --junit is absent;
// an empty XML_OUTPUT_FILE counts as unset. A selection of one case gives a
// report of that one case.
TEST_P(ReportDestinationTest, WritesWhereTheRunAsks) {
  const ReportDestination& row = GetParam();
  const ScenarioFolders folders;
  const fs::path reports = folders.root() / "reports";
  fs::create_directory(reports);
  SuiteRunSetup setup{.arguments = {"--exact", "golden_unknown_cmd"}};
  if (row.junit_option) {
    setup.arguments.push_back("--junit");
    setup.arguments.push_back((reports / "option.xml").string());
  }
  setup.environment.emplace_back("XML_OUTPUT_FILE",
                                 row.xml_output_file ? (reports / "variable.xml").string() : "");
  const SuiteRun run = run_suite(setup, folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;

  std::vector<std::string> written;
  for (const fs::directory_entry& entry : fs::directory_iterator(reports)) {
    written.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(written, row.written);
  for (const std::string& file : written) {
    const XmlQuery xml(reports / file);
    ASSERT_EQ(xml.parse_errors(), "");
    EXPECT_EQ(xml.value("string(/testsuites/testsuite/@tests)"), "1");
    EXPECT_EQ(xml.value("string(/testsuites/testsuite/@failures)"), "0");
    EXPECT_EQ(xml.value("string(//testcase/@name)"), "golden_unknown_cmd");
    EXPECT_EQ(xml.value("string(//testcase/@classname)"), "golden_live.golden");
  }
}

INSTANTIATE_TEST_SUITE_P(
    JUnitReport, ReportDestinationTest,
    ::testing::Values(ReportDestination{"option", true, false, {"option.xml"}},
                      ReportDestination{"variable", false, true, {"variable.xml"}},
                      ReportDestination{"option_over_variable", true, true, {"option.xml"}},
                      ReportDestination{"neither", false, false, {}}),
    [](const ::testing::TestParamInfo<ReportDestination>& param) { return param.param.name; });

/// Each case's name with what the report says of it: "passed", or the name
/// of the element its testcase holds (failure, error, skipped).
std::vector<std::pair<std::string, std::string>> reported_verdicts(const XmlQuery& xml) {
  std::vector<std::pair<std::string, std::string>> verdicts;
  for (long i = 1; i <= xml.count("count(//testcase)"); ++i) {
    const std::string at = "//testcase[" + std::to_string(i) + "]";
    std::string verdict = xml.value("name(" + at +
                                    "/*[self::failure or self::error or "
                                    "self::skipped])");
    verdicts.emplace_back(xml.value("string(" + at + "/@name)"),
                          verdict.empty() ? "passed" : verdict);
  }
  return verdicts;
}

/// The report's counts (tests, failures, errors, skipped) on the element at
/// `path`, as one text.
std::string counts_at(const XmlQuery& xml, const std::string& path) {
  std::string counts;
  for (const char* count : {"tests", "failures", "errors", "skipped"}) {
    counts += std::string(count) + "=" + xml.value("string(" + path + "/@" + count + ")") + " ";
  }
  return counts;
}

// A run interrupted (SIGINT, sent by the tool to the suite) while its fifth
// case runs: the report, still written whole, holds every selected case in
// order: the four that ended (one of them failed), the stopped one as an
// error and the rest as skipped, with counts that add up, and says what
// interrupted the run.
TEST(JUnitReport, InterruptedRunReportsEveryCase) {
  const ScenarioFolders folders;
  const fs::path report = folders.root() / "report.xml";
  // A tool reaches the suite only unsealed; sealed, its signals stay in its run.
  const SuiteRun run = run_suite({.arguments = {"--junit", report.string(), "--test-threads", "1"},
                                  .fault = "context_dangling_link,interrupt_suite@list_empty",
                                  .seal = "off"},
                                 folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 130) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_NE(run.stdout_bytes.find("test golden_list_empty ... stopped\n"), std::string::npos)
      << run.stdout_bytes;

  const XmlQuery xml(report);
  ASSERT_EQ(xml.parse_errors(), "");
  const std::vector<std::string>& names = all_case_names();
  const auto stopped_at = static_cast<std::size_t>(
      std::find(names.begin(), names.end(), "golden_list_empty") - names.begin());
  const std::string counts =
      "tests=" + std::to_string(names.size()) +
      " failures=1 errors=1 skipped=" + std::to_string(names.size() - stopped_at - 1) + " ";
  EXPECT_EQ(counts_at(xml, "/testsuites"), counts);
  EXPECT_EQ(counts_at(xml, "/testsuites/testsuite"), counts);
  EXPECT_EQ(xml.value("string(//property[@name='interrupted']/@value)"), "SIGINT");
  // One at a time in order: the cases before golden_list_empty ended.
  std::vector<std::pair<std::string, std::string>> expected;
  bool before_the_stop = true;
  for (const std::string& name : names) {
    if (name == "golden_list_empty") before_the_stop = false;
    expected.emplace_back(name, name == "golden_context_save" ? "failure"
                                : name == "golden_list_empty" ? "error"
                                : before_the_stop             ? "passed"
                                                              : "skipped");
  }
  EXPECT_EQ(reported_verdicts(xml), expected);
  EXPECT_EQ(xml.value("string(//testcase[@name='golden_list_empty']/error/@message)"),
            "stopped before it ended: the run was interrupted by SIGINT");
  EXPECT_EQ(xml.value("string(//testcase[@name='golden_unknown_cmd']/skipped/@message)"),
            "not run: the run was interrupted by SIGINT");
  EXPECT_TRUE(fs::exists(report));
  EXPECT_EQ(std::distance(fs::directory_iterator(folders.root()), fs::directory_iterator()), 6)
      << "something besides the five scenario folders and the report";
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

// SIGTERM (a test engine's time limit) while two slow tools run: both cases
// are errors that name the signal, every other case is skipped, and a
// dashboard reading the counts sees a run that did not pass. The signal
// comes from the second case's tool, so that the first case has surely
// started by then, however loaded the machine.
TEST(JUnitReport, TerminatedRunCountsTheStoppedCasesAsErrors) {
  const ScenarioFolders folders;
  const fs::path report = folders.root() / "report.xml";
  const SuiteRun run = run_suite({.arguments = {"--junit", report.string(), "--test-threads", "2"},
                                  .fault = "terminate_suite@fork_no_context",
                                  .environment = {{"FAKE_VESK_DELAY_MS", "60000"}},
                                  // A tool reaches the suite only unsealed.
                                  .seal = "off"},
                                 folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 143) << run.stdout_bytes << run.stderr_bytes;

  const XmlQuery xml(report);
  ASSERT_EQ(xml.parse_errors(), "");
  const std::size_t cases = all_case_names().size();
  EXPECT_EQ(counts_at(xml, "/testsuites"),
            "tests=" + std::to_string(cases) +
                " failures=0 errors=2 skipped=" + std::to_string(cases - 2) + " ");
  const auto verdicts = reported_verdicts(xml);
  ASSERT_EQ(verdicts.size(), cases);
  using Verdict = std::pair<std::string, std::string>;
  EXPECT_EQ(verdicts[0], Verdict("fork_invalid_src_id_rejected", "error"));
  EXPECT_EQ(verdicts[1], Verdict("fork_no_context_exits_1", "error"));
  for (std::size_t i = 2; i < cases; ++i) {
    EXPECT_EQ(verdicts[i].second, "skipped") << verdicts[i].first;
  }
  EXPECT_EQ(xml.value("string(//testcase[1]/error/@message)"),
            "stopped before it ended: the run was interrupted by SIGTERM");
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

// An old report is replaced by renaming the new one over it, never written
// into: a second name linked to the old file still reads the old bytes.
TEST(JUnitReport, ReplacesAnOldReportWithoutWritingIntoIt) {
  const ScenarioFolders folders;
  const fs::path report = folders.root() / "report.xml";
  const fs::path old_link = folders.root() / "old-report.xml";
  { std::ofstream(report) << "old report"; }
  fs::create_hard_link(report, old_link);
  const SuiteRun run = run_suite(
      {.arguments = {"--junit", report.string(), "--exact", "golden_list_empty"}}, folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(test_support::file_contents(old_link), "old report");
  EXPECT_EQ(fs::hard_link_count(report), 1u);
  EXPECT_EQ(XmlQuery(report).value("string(//testcase/@name)"), "golden_list_empty");
}

// A report that cannot be written is an error before any case runs: the
// exit status of an unwritable report (3), the reason on stderr, the tool
// never started.
TEST(JUnitReport, UnwritableDestinationStopsTheRunFirst) {
  struct Row {
    std::string name;
    std::string report;  ///< below the scenario's root
    std::string reason;  ///< in the message
  };
  const Row rows[] = {
      {"folder is a file", "not-a-folder/report.xml", "not-a-folder"},
      {"path is a directory", "reports", "reports is a directory"},
      {"path links to a directory", "link-to-reports", "link-to-reports is a directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ScenarioFolders folders;
    { std::ofstream(folders.root() / "not-a-folder") << "x"; }
    fs::create_directory(folders.root() / "reports");
    fs::create_directory_symlink(folders.root() / "reports", folders.root() / "link-to-reports");
    const SuiteRun run =
        run_suite({.arguments = {"--junit", (folders.root() / row.report).string()}}, folders);
    ASSERT_FALSE(run.timed_out());
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_NE(run.stderr_bytes.find("cannot write the JUnit report: "), std::string::npos)
        << run.stderr_bytes;
    EXPECT_NE(run.stderr_bytes.find(row.reason), std::string::npos) << run.stderr_bytes;
    EXPECT_TRUE(fs::is_empty(folders.record())) << "the tool ran";
    EXPECT_TRUE(fs::is_empty(folders.root() / "reports"));
  }
}

// A report that passes every check before the run but cannot be written at
// its end (a full device) still fails the run with the status of an
// unwritable report, after every case has run.
TEST(JUnitReport, WriteThatFailsAtTheEndFailsTheRun) {
  const ScenarioFolders folders;
  const SuiteRun run =
      run_suite({.arguments = {"--junit", "/dev/full", "--exact", "golden_list_empty"}}, folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 3) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(run.report.outcomes.size(), 1u) << run.stdout_bytes;
  EXPECT_NE(run.stderr_bytes.find("cannot write the JUnit report: "), std::string::npos)
      << run.stderr_bytes;
  EXPECT_NE(run.stderr_bytes.find("No space left on device"), std::string::npos)
      << run.stderr_bytes;
}

// A report path that is not a plain file is written through, never
// replaced: a link stays a link and its file gets the report (as
// /dev/stdout must stay the machine's), and a FIFO's reader gets it whole.
TEST(JUnitReport, WritesThroughLinksAndStreams) {
  const ScenarioFolders folders;
  const fs::path target = folders.root() / "target.xml";
  { std::ofstream(target) << "an old, longer report that must not show through"; }
  const fs::path link = folders.root() / "link.xml";
  fs::create_symlink(target, link);
  const SuiteRun linked =
      run_suite({.arguments = {"--junit", link.string(), "--exact", "golden_list_empty"}}, folders);
  ASSERT_FALSE(linked.timed_out());
  EXPECT_EQ(linked.exit_code, 0) << linked.stdout_bytes << linked.stderr_bytes;
  EXPECT_TRUE(fs::is_symlink(link));
  const XmlQuery from_link(target);
  ASSERT_EQ(from_link.parse_errors(), "");
  EXPECT_EQ(from_link.value("string(//testcase/@name)"), "golden_list_empty");

  const fs::path fifo = folders.root() / "report.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] {
    std::ifstream in(fifo, std::ios::binary);
    received.assign(std::istreambuf_iterator<char>(in), {});
  });
  const SuiteRun streamed =
      run_suite({.arguments = {"--junit", fifo.string(), "--exact", "golden_list_empty"}}, folders);
  // A suite that never opened the FIFO would leave the reader waiting.
  if (const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK); unblock >= 0) {
    ::close(unblock);
  }
  reader.join();
  ASSERT_FALSE(streamed.timed_out());
  EXPECT_EQ(streamed.exit_code, 0) << streamed.stdout_bytes << streamed.stderr_bytes;
  EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
  EXPECT_NE(received.find("<testcase name=\"golden_list_empty\""), std::string::npos) << received;
  EXPECT_EQ(received.substr(received.size() - 14), "</testsuites>\n");
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

}  // namespace
}  // namespace golden_live_faults
