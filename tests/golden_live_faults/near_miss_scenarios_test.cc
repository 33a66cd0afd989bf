// A tool that prints almost the right thing: every text a case requires, in
// turn, with one word, number or punctuation mark missing or changed, or
// with another id in its tag. Each near miss fails exactly the case that
// requires the text, with that case's exact message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/text_replacements.h"
#include "near_miss.h"
#include "suite_run.h"
#include "targeted_failure.h"

namespace golden_live_faults {
namespace {

/// One text a case requires of the tool, and where the correct fake puts it.
struct RequiredText {
  std::string name;          ///< names the scenarios made from it
  std::string failing_case;  ///< the case that requires the text
  std::string kind;          ///< fake_vesk's name for the case's invocation
  /// The text; with more than one, the case accepts any of them, so a near
  /// miss must miss them all.
  std::vector<std::string> texts;
  /// What the correct fake prints or writes where the case looks: the whole
  /// stream or file, or the JSON string value. "{suite_pid}" stands for the
  /// suite's process id.
  std::string reply = {};
  /// The message before the near-missed `reply`; for a JSON value the check's
  /// own text in the equality report.
  std::string label = {};
  /// The texts are whole JSON string values, compared for equality.
  bool json_value = false;
  /// Where the case looks for a text it requires, as its failure names it
  /// after the required text; empty for a JSON value.
  std::string searched = {};
  /// In the pick-spec document: the JSON Pointer of the member, which the
  /// report names after the case's message.
  std::string pointer = {};
  /// For a tag that names an id: the id, and another the tool might name.
  std::string id = {};
  std::string other_id = {};
};

const std::vector<RequiredText>& required_texts() {
  static const std::vector<RequiredText> table = {
      {.name = "list_hint",
       .failing_case = "golden_list_empty",
       .kind = "list_empty",
       .texts = {"No online live agents. Pass --all to include offline."},
       .reply = "No online live agents. Pass --all to include offline.\n",
       .label = "list_empty stderr should contain the D-10 hint, got: ",
       .searched = "stderr of the tool"},
      {.name = "psyches",
       .failing_case = "golden_list_psyches_empty",
       .kind = "list_psyches_empty",
       .texts = {"No psyche agents."},
       .reply = "No psyche agents.\n",
       .label = "list_psyches_empty stderr should contain 'No psyche agents.', got: ",
       .searched = "stderr of the tool"},
      {.name = "unknown_word",
       .failing_case = "golden_unknown_cmd",
       .kind = "unknown_cmd",
       .texts = {"foobar"},
       .reply = "error: unrecognized subcommand 'foobar'\n\nUsage: vesk live <COMMAND>\n",
       .label = "unknown_cmd stderr should mention 'foobar', got: ",
       .searched = "stderr of the tool"},
      {.name = "unknown_usage",
       .failing_case = "golden_unknown_cmd",
       .kind = "unknown_cmd",
       .texts = {"unrecognized subcommand", "Usage"},
       .reply = "error: unrecognized subcommand 'foobar'\n\nUsage: vesk live <COMMAND>\n",
       .label = "unknown_cmd stderr should contain usage info, got: ",
       .searched = "stderr of the tool"},
      {.name = "pulse",
       .failing_case = "golden_pulse_wait_too_short",
       .kind = "pulse_wait_too_short",
       .texts = {"Minimum pulse period is 60 seconds"},
       .reply = "error: Minimum pulse period is 60 seconds (got 10)\n",
       .label = "pulse_wait_too_short stderr should contain minimum period message, got: ",
       .searched = "stderr of the tool"},
      {.name = "download_none",
       .failing_case = "golden_psyche_download_none",
       .kind = "psyche_download_none",
       .texts = {"NO-CONTEXT:testid"},
       .reply = "NO-CONTEXT:testid\n",
       .label = "psyche_download_none stderr should contain 'NO-CONTEXT:testid', got: ",
       .searched = "stderr of the tool",
       .id = "testid",
       .other_id = "otherid"},
      {.name = "context_summary",
       .failing_case = "golden_context_save",
       .kind = "context_save",
       .texts = {"inline-summary"},
       .reply = "# Live context of testid\n\ninline-summary\n",
       .label = "context file should contain 'inline-summary', got: ",
       .searched =
           "the file .qel/psyches/tracked/agents/testid/live_context.md in the sandbox home"},
      {.name = "download_exists",
       .failing_case = "golden_psyche_download_exists",
       .kind = "psyche_download_exists",
       .texts = {"test context"},
       .reply = "--- context of testid ---\ntest context\n",
       .label = "psyche_download_exists stdout should contain 'test context', got: ",
       .searched = "stdout of the tool"},
      {.name = "fork_no_context",
       .failing_case = "fork_no_context_exits_1",
       .kind = "fork_no_context",
       .texts = {"NO_CONTEXT:ghost-src"},
       .reply = "error: NO_CONTEXT:ghost-src has no saved context\n",
       .label = "fork_no_context stderr should contain 'NO_CONTEXT:ghost-src', got: ",
       .searched = "stderr of the tool",
       .id = "ghost-src",
       .other_id = "ghost-new"},
      {.name = "fork_invalid_src",
       .failing_case = "fork_invalid_src_id_rejected",
       .kind = "fork_invalid_src",
       .texts = {"INVALID_SRC:"},
       .reply = "error: INVALID_SRC: ../etc/passwd\n",
       .label = "fork_invalid_src stderr should contain 'INVALID_SRC:', got: ",
       .searched = "stderr of the tool"},

      {.name = "prompt_new_kind",
       .failing_case = "pick_spec_zero_agents_emits_prompt_new",
       .kind = "pick_prompt_new",
       .texts = {"prompt-new"},
       .json_value = true,
       .pointer = "/kind"},
      {.name = "prompt_new_label",
       .failing_case = "pick_spec_zero_agents_emits_prompt_new",
       .kind = "pick_prompt_new",
       .texts = {"repo-bug-handler"},
       .json_value = true,
       .pointer = "/options/0/label"},
      {.name = "resolve_kind",
       .failing_case = "pick_spec_resolve_invalid_id_returns_error",
       .kind = "pick_resolve",
       .texts = {"resolve"},
       .json_value = true,
       .pointer = "/kind"},
      {.name = "auto_kind",
       .failing_case = "pick_spec_one_offline_agent_emits_auto",
       .kind = "pick_auto",
       .texts = {"auto"},
       .json_value = true,
       .pointer = "/kind"},
      {.name = "auto_id",
       .failing_case = "pick_spec_one_offline_agent_emits_auto",
       .kind = "pick_auto",
       .texts = {"doyle"},
       .json_value = true,
       .pointer = "/id"},
      {.name = "pick_kind",
       .failing_case = "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
       .kind = "pick_pick",
       .texts = {"pick"},
       .json_value = true,
       .pointer = "/kind"},
      {.name = "pick_first_label",
       .failing_case = "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
       .kind = "pick_pick",
       .texts = {"doyle"},
       .json_value = true,
       .pointer = "/options/0/label"},
      {.name = "pick_second_label",
       .failing_case = "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
       .kind = "pick_pick",
       .texts = {"todlando"},
       .json_value = true,
       .pointer = "/options/1/label"},
      {.name = "pick_third_label",
       .failing_case = "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
       .kind = "pick_pick",
       .texts = {"deployah"},
       .json_value = true,
       .pointer = "/options/2/label"},
      // Every description ends the same way, so all change; the message
      // quotes the first.
      {.name = "pick_description",
       .failing_case = "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
       .kind = "pick_pick",
       .texts = {" ago"},
       .reply = "3 hours ago",
       .label = "description should end with ' ago': ",
       .pointer = "/options/0/description"},
      {.name = "all_live_kind",
       .failing_case = "pick_spec_all_online_agents_emits_all_live",
       .kind = "pick_all_live",
       .texts = {"all-live"},
       .label = "every known agent online \xE2\x86\x92 all-live",
       .json_value = true,
       .pointer = "/kind"},
      {.name = "all_live_label",
       .failing_case = "pick_spec_all_online_agents_emits_all_live",
       .kind = "pick_all_live",
       .texts = {"Fork doyle"},
       .label = "D-08 prefix convention",
       .json_value = true,
       .pointer = "/options/0/label"},
      {.name = "all_live_description",
       .failing_case = "pick_spec_all_online_agents_emits_all_live",
       .kind = "pick_all_live",
       .texts = {"live ("},
       .reply = "live (pid {suite_pid})",
       .label = "description: ",
       .pointer = "/options/0/description"},
  };
  return table;
}

struct NearMissScenario {
  std::string name;
  const RequiredText* required;
  std::vector<TextReplacement> replacements;  ///< as the case sees them
};

void PrintTo(const NearMissScenario& scenario, std::ostream* out) {
  for (const TextReplacement& r : scenario.replacements)
    *out << "'" << r.find << "' -> '" << r.with << "' ";
}

std::string json_string(const std::string& text) { return '"' + text + '"'; }

// The replacements fake_vesk makes: a JSON value is replaced whole, quotes
// included, so that only the member that holds it changes.
std::vector<TextReplacement> in_the_tool(const NearMissScenario& scenario) {
  std::vector<TextReplacement> out = scenario.replacements;
  if (scenario.required->json_value) {
    for (TextReplacement& r : out) r = {json_string(r.find), json_string(r.with)};
  }
  return out;
}

// The first letter of `text` in the other case: how the other texts of an
// any-of requirement are missed while one of them is varied.
std::string other_case_first(std::string text) {
  const unsigned char c = static_cast<unsigned char>(text.front());
  text.front() = static_cast<char>(std::isupper(c) ? std::tolower(c) : std::toupper(c));
  return text;
}

// "unrecognized" for "unrecognized subcommand": names one of several texts.
std::string first_word(const std::string& text) {
  std::string word;
  for (const char c : text) {
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return word;
}

std::vector<NearMissScenario> near_miss_scenarios() {
  std::vector<NearMissScenario> out;
  for (const RequiredText& required : required_texts()) {
    const auto others_missed = [&](std::size_t varied) {
      std::vector<TextReplacement> replacements;
      for (std::size_t i = 0; i < required.texts.size(); ++i) {
        if (i != varied)
          replacements.push_back({required.texts[i], other_case_first(required.texts[i])});
      }
      return replacements;
    };
    for (std::size_t i = 0; i < required.texts.size(); ++i) {
      const std::string& text = required.texts[i];
      std::string prefix = required.name;
      if (required.texts.size() > 1) prefix += "_" + first_word(text);
      for (const NearMiss& miss : near_misses(text)) {
        std::vector<TextReplacement> replacements = others_missed(i);
        replacements.push_back({text, miss.text});
        out.push_back({prefix + "_" + miss.name, &required, std::move(replacements)});
      }
      if (!required.id.empty()) {
        std::string other = text;
        other.replace(other.find(required.id), required.id.size(), required.other_id);
        std::string name = prefix + "_names_" + required.other_id;
        std::replace(name.begin(), name.end(), '-', '_');
        out.push_back({std::move(name), &required, {{text, other}}});
      }
    }
  }
  return out;
}

// What the failing case reports: the near-missed reply after its label, or
// for a JSON value the equality report of the near-missed value.
std::string expected_message(const NearMissScenario& scenario, const ScenarioFolders& folders) {
  const RequiredText& required = *scenario.required;
  const std::string pointer_line =
      required.pointer.empty() ? "" : "\n  JSON Pointer: " + required.pointer;
  if (required.json_value) {
    const std::string actual = replaced(required.texts.front(), scenario.replacements);
    return "assertion `left == right` failed" +
           (required.label.empty() ? "" : ": " + required.label) + "\n  left (actual):   String(" +
           json_string(actual) + ")\n  right (expected): String(" +
           json_string(required.texts.front()) + ")" + pointer_line;
  }
  std::string reply = required.reply;
  const std::string pid_placeholder = "{suite_pid}";
  if (const std::size_t at = reply.find(pid_placeholder); at != std::string::npos) {
    const auto record = folders.record_of(required.kind);
    reply.replace(at, pid_placeholder.size(), record ? record->at("ppid") : "(no record)");
  }
  std::string message = required.label + replaced(reply, scenario.replacements) + pointer_line;
  if (required.searched.empty()) return message;
  // What was wanted and where, on lines of their own after the case's words.
  if (message.empty() || message.back() != '\n') message += '\n';
  message += "  required text: ";
  for (std::size_t i = 0; i < required.texts.size(); ++i) {
    message += (i == 0 ? "\"" : " or \"") + required.texts[i] + "\"";
  }
  return message + "\n  searched: " + required.searched;
}

class NearMissTest : public ::testing::TestWithParam<NearMissScenario> {};

TEST_P(NearMissTest, FailsTheCaseThatRequiresTheText) {
  const NearMissScenario& scenario = GetParam();
  const ScenarioFolders folders;
  const SuiteRun run = run_suite(
      {.fault = "replace_text@" + scenario.required->kind,
       .environment = {{"FAKE_VESK_REPLACE", encode_replacements(in_the_tool(scenario))}}},
      folders);

  const std::optional<std::string> message =
      expect_only_failure(run, folders, scenario.required->failing_case);
  if (message) {
    EXPECT_EQ(*message, expected_message(scenario, folders));
  }
}

INSTANTIATE_TEST_SUITE_P(RequiredTexts, NearMissTest, ::testing::ValuesIn(near_miss_scenarios()),
                         [](const ::testing::TestParamInfo<NearMissScenario>& param) {
                           return param.param.name;
                         });

// The near misses of a tag with an id: each piece missing, the colon
// replaced by a space, and no variant that still holds the tag.
TEST(NearMiss, TagWithIdLosesEachPiece) {
  std::vector<std::string> names, texts;
  for (const NearMiss& miss : near_misses("NO_CONTEXT:ghost-src")) {
    names.push_back(miss.name);
    texts.push_back(miss.text);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"without_no", "without_underscore", "without_context",
                                             "without_colon", "without_ghost", "without_hyphen",
                                             "without_src", "no_case", "underscore_to_hyphen",
                                             "colon_to_space", "hyphen_to_underscore"}));
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "_CONTEXT:ghost-src", "NOCONTEXT:ghost-src", "NO_:ghost-src",
                       "NO_CONTEXTghost-src", "NO_CONTEXT:-src", "NO_CONTEXT:ghostsrc",
                       "NO_CONTEXT:ghost-", "nO_CONTEXT:ghost-src", "NO-CONTEXT:ghost-src",
                       "NO_CONTEXT ghost-src", "NO_CONTEXT:ghost_src"}));
}

// Words take a space along; a number changes by one; duplicates appear once.
TEST(NearMiss, WordsNumbersAndRepeatedMarks) {
  std::vector<std::string> texts;
  for (const NearMiss& miss : near_misses("is 60 -- s")) texts.push_back(miss.text);
  EXPECT_EQ(texts,
            (std::vector<std::string>{"60 -- s", "is -- s", "is 60 - s", "is 60 --", "Is 60 -- s",
                                      "is 61 -- s", "is 60 _- s", "is 60 -_ s"}));
}

}  // namespace
}  // namespace golden_live_faults
