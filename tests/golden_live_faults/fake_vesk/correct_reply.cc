// The invocations of the suite's cases answered as it expects of a correct tool.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>

#include "fake_vesk/reply.h"

#ifndef FAKE_VESK_GOLDEN_DIR
#error "FAKE_VESK_GOLDEN_DIR must name the golden directory"
#endif

namespace fake_vesk {
namespace {

using nlohmann::ordered_json;

// An unanswerable state shows in the report instead of passing by accident.
Reply refuse(std::string why) { return Reply{99, "", "fake_vesk: " + std::move(why) + "\n", {}}; }

// Takes the exit status from the golden file and leaves stdout empty, so a caller that expects
// output sets it afterwards. A golden status that cannot be read or parsed turns the reply into
// the 99 refusal.
Reply golden_reply(const std::string& golden_name, std::string err) {
  const std::optional<int> code = golden_exit_code(golden_name);
  if (!code) return refuse("no golden exit code for " + golden_name);
  return Reply{*code, "", std::move(err), {}};
}

// Compact one-line JSON; ordered_json keeps members in insertion order, so the text follows the
// order in which the callers list them.
std::string document(const ordered_json& value) { return value.dump() + "\n"; }

Reply prompt_new() {
  ordered_json options = ordered_json::array();
  for (const char* label : {"repo-bug-handler", "docs-gardener", "test-triager"}) {
    // A braced list of pairs that each start with a string becomes a JSON object, so every label
    // adds one object to the array.
    options.push_back({{"label", label}, {"description", std::string("start a new ") + label}});
  }
  return Reply{0, document({{"kind", "prompt-new"}, {"options", options}}), "", {}};
}

// "3 hours ago", "5 days ago": how long before now the registry's
// "%Y-%m-%dT%H:%M:%SZ" instant lies. Whole units, so the text is the same
// for the few seconds between the suite writing the registry and the tool
// reading it.
std::string time_ago(const std::string& instant) {
  using namespace std::chrono;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // sscanf counts conversions only, so the final Z is not checked. Empty or differently shaped
  // text yields fewer than six and gets the vague answer.
  if (std::sscanf(instant.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ", &y, &mo, &d, &h, &mi, &s) != 6)
    return "a while ago";
  // sys_days counts from the epoch in UTC, so the local time zone does not shift the result.
  const sys_seconds then = sys_days(year_month_day{year{y}, month{static_cast<unsigned>(mo)},
                                                   day{static_cast<unsigned>(d)}}) +
                           hours{h} + minutes{mi} + seconds{s};
  // Rounds down: an instant 3 h 0 min 4 s old gives 3.
  const auto hours_ago = floor<hours>(system_clock::now() - then).count();
  // Hours are used up to 47. From 48 on the division gives at least 2, so days need no singular:
  // 71 hours become "2 days ago".
  if (hours_ago < 48)
    return std::to_string(hours_ago) + (hours_ago == 1 ? " hour ago" : " hours ago");
  return std::to_string(hours_ago / 24) + " days ago";
}

Reply pick(const Invocation& invocation) {
  const auto registry = ordered_json::parse(read_file(registry_file(invocation)).value_or(""),
                                            nullptr, /*allow_exceptions=*/false);
  // The parsed registry is const, so its entries are copied into a vector that can be sorted.
  std::vector<ordered_json> ids(registry["ids"].begin(), registry["ids"].end());
  // The timestamps share one format, so text order is time order.
  std::stable_sort(ids.begin(), ids.end(), [](const ordered_json& a, const ordered_json& b) {
    // Newest first. An entry without last_active compares as empty text and goes last; equal
    // timestamps keep their registry order.
    return a.value("last_active", "") > b.value("last_active", "");
  });
  ordered_json options = ordered_json::array();
  for (const ordered_json& entry : ids) {
    options.push_back({{"label", entry.value("id", "")},
                       {"description", time_ago(entry.value("last_active", ""))}});
  }
  return Reply{0, document({{"kind", "pick"}, {"options", options}}), "", {}};
}

Reply all_live(const Invocation& invocation) {
  const auto info = ordered_json::parse(
      read_file(instance_directory(invocation, "doyle") / "info.json").value_or(""), nullptr,
      /*allow_exceptions=*/false);
  // The conditional makes a temporary copy that the reference keeps alive. A record that is not an
  // object gives null, which the next check refuses.
  const ordered_json& pid = info.is_object() ? info["pid"] : ordered_json();
  // Signal 0 delivers nothing and only tests whether the process can be signalled. The type test
  // comes first, so a negative number, which kill would take as a process group, never reaches it.
  if (!pid.is_number_unsigned() || ::kill(pid.get<pid_t>(), 0) != 0) {
    return refuse("the running-instance record does not name a living process");
  }
  ordered_json options = ordered_json::array();
  options.push_back({{"label", "Fork doyle"}, {"description", "live (pid " + pid.dump() + ")"}});
  return Reply{0, document({{"kind", "all-live"}, {"options", options}}), "", {}};
}

}  // namespace

std::optional<std::string> golden_stdout(const std::string& name) {
  return read_file(std::filesystem::path(FAKE_VESK_GOLDEN_DIR) / (name + ".stdout"));
}

// No value means the file could not be read or holds no usable number.
std::optional<int> golden_exit_code(const std::string& name) {
  const auto text = read_file(std::filesystem::path(FAKE_VESK_GOLDEN_DIR) / (name + ".exitcode"));
  if (!text) return std::nullopt;
  try {
    // stoi stops at the first character after the digits, so "2\n" gives 2; it throws on empty,
    // non-numeric or out-of-range text.
    return std::stoi(*text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Picks the answer by kind, which also serves as the golden file name where one is read. Most
// branches only build a reply, but context_save writes the file that psyche_download_exists reads
// back.
Reply correct_reply(const Invocation& invocation) {
  const std::string& kind = invocation.kind;
  if (kind == "list_empty") {
    Reply reply = golden_reply(kind, "No online live agents. Pass --all to include offline.\n");
    const auto out = golden_stdout(kind);
    if (!out) return refuse("no golden stdout for list_empty");
    // Only stdout is replaced, so a refusal from golden_reply keeps its status 99 and its reason
    // on stderr.
    reply.out = *out;
    return reply;
  }
  if (kind == "list_psyches_empty") return golden_reply(kind, "No psyche agents.\n");
  if (kind == "unknown_cmd") {
    return Reply{
        2, "", "error: unrecognized subcommand 'foobar'\n\nUsage: vesk live <COMMAND>\n", {}};
  }
  if (kind == "pulse_wait_too_short") {
    return golden_reply(kind, "error: Minimum pulse period is 60 seconds (got 10)\n");
  }
  if (kind == "psyche_download_none") return golden_reply(kind, "NO-CONTEXT:testid\n");
  if (kind == "clear_psyche_none") return golden_reply(kind, "nothing to clear for testid\n");
  if (kind == "context_save") {
    // The file is written before the reply is built, so success is reported only once the context
    // is saved.
    if (!write_file(context_file(invocation), "# Live context of testid\n\ninline-summary\n"))
      return refuse("cannot write the context file");
    return golden_reply(kind, "");
  }
  if (kind == "psyche_download_exists") {
    Reply reply = golden_reply(kind, "");
    // The added newline follows the file's own: a file holding "x\n" prints as the header, x and a
    // blank line. An unreadable file leaves the body empty.
    reply.out =
        "--- context of testid ---\n" + read_file(context_file(invocation)).value_or("") + "\n";
    return reply;
  }
  if (kind == "fork_no_context")
    return Reply{1, "", "error: NO_CONTEXT:ghost-src has no saved context\n", {}};
  if (kind == "fork_invalid_src") return Reply{1, "", "error: INVALID_SRC: ../etc/passwd\n", {}};
  if (kind == "pick_prompt_new") return prompt_new();
  if (kind == "pick_auto") return Reply{0, document({{"kind", "auto"}, {"id", "doyle"}}), "", {}};
  if (kind == "pick_pick") return pick(invocation);
  if (kind == "pick_all_live") return all_live(invocation);
  if (kind == "pick_resolve") {
    return Reply{0,
                 document({{"kind", "resolve"},
                           {"id", "../etc/passwd"},
                           {"error", "not a plain agent id: ../etc/passwd"}}),
                 "",
                 {}};
  }
  std::string words;
  // Quoting each argument keeps empty ones and those with spaces distinguishable in the refusal.
  for (const std::string& word : invocation.argv) words += " '" + word + "'";
  return refuse("unrecognised invocation:" + words);
}

}  // namespace fake_vesk
