/*
 * Keeps a tool run's output and rerun scripts in a folder beside the sandbox home, and later
 * reports or removes that folder. The state shared by these steps is the case's optional
 * KeptEvidence: its home, the current folder and the names written there. write_evidence replaces
 * the folder on each call, so it holds the latest run only. report_kept_home builds its text from
 * the recorded names, so it must come after the writing and before remove_evidence, which clears
 * them.
 */
#include "sandbox/kept_evidence.h"

#include <optional>
#include <utility>
#include <vector>

#include "sandbox/remove_tree.h"
#include "sandbox/rerun_script.h"
#include "system/file_system.h"
#include "system/paths.h"
#include "system/unique_directory.h"

namespace golden_live {
namespace {

constexpr std::string_view kEvidenceMark = ".evidence-";

}  // namespace

std::string evidence_prefix(const std::filesystem::path& home) {
  // A home "/tmp/golden_live-42-ab" gives "golden_live-42-ab.evidence-". The mark ends in a dash,
  // so one home's prefix cannot match the folder of another whose name merely begins alike.
  return path_to_utf8(home.filename()) + std::string(kEvidenceMark);
}

bool is_evidence_name(std::string_view name) {
  return name.find(kEvidenceMark) != std::string_view::npos;
}

void write_evidence(CaseContext& context, const ToolRun& run, const ProcessSetup& setup) {
  std::optional<KeptEvidence>& evidence = context.evidence();
  if (!evidence) return;
  // Besides deleting the earlier folder, this empties the list of written names, so files of a
  // former run are not reported as lying in the new folder.
  remove_evidence(context, evidence->home);
  auto made =
      create_unique_directory(evidence->home.parent_path(), evidence_prefix(evidence->home));
  if (!made) {
    context.add_note("    cannot keep what the tool printed: " + made.error());
    return;
  }
  evidence->folder = std::move(made).value();
  // Both scripts need named variables: the table below holds only views of their text.
  const std::string script = rerun_script(setup, context.case_name());
  const std::string cmd_script = rerun_cmd_script(setup, context.case_name());
  for (const auto& [name, bytes] :
       {std::pair<std::string_view, std::string_view>{"stdout.actual", run.stdout_bytes},
        std::pair<std::string_view, std::string_view>{"stderr.actual", run.stderr_bytes},
        std::pair<std::string_view, std::string_view>{kRerunScriptName, script},
        std::pair<std::string_view, std::string_view>{kRerunCmdName, cmd_script}}) {
    // cmd.exe runs no POSIX program: its script is Windows's alone.
    if (name == kRerunCmdName && kNativeRerunName != kRerunCmdName) continue;
    // A tool that shared the terminal (a debugger) printed nothing here.
    if (setup.shares_terminal && name != kRerunScriptName && name != kRerunCmdName) continue;
    // Best effort: evidence that cannot be written is named in the case's
    // report, but never turns the case's verdict.
    if (auto written = write_file(evidence->folder / name, bytes, WriteMode::new_file); !written) {
      context.add_note("    " + written.error());
      continue;
    }
    evidence->written.emplace_back(name);
  }
}

void report_kept_home(CaseContext& context, const std::filesystem::path& home) {
  std::string note = "    sandbox kept: " + path_to_utf8(home);
  const std::optional<KeptEvidence>& evidence = context.evidence();
  std::vector<std::string> printed;
  bool script = false;
  // An empty folder means that none could be made, or that it was removed; the note then names the
  // home alone.
  if (evidence && evidence->home == home && !evidence->folder.empty()) {
    for (const std::string& name : evidence->written) {
      // The script for the other platform is neither offered for rerunning nor listed as something
      // the tool printed.
      if (name == kNativeRerunName) {
        script = true;
      } else if (name != kRerunScriptName && name != kRerunCmdName) {
        printed.push_back(path_to_utf8(evidence->folder / name));
      }
    }
  }
  for (std::size_t i = 0; i < printed.size(); ++i) {
    note += (i == 0 ? "; what the tool printed is in " : " and ") + printed[i];
  }
  context.add_note(std::move(note));
  context.set_kept_sandbox(path_to_utf8(home));
  if (script) {
    // The one this system runs as it is: sh here, cmd.exe (a .cmd file
    // runs by its name) on Windows.
    const std::string runner = kNativeRerunName == kRerunScriptName ? "sh " : "";
    context.add_rerun_line("run the tool again by hand as the case ran it: " + runner +
                           path_to_utf8(evidence->folder / kNativeRerunName));
  }
}

void remove_evidence(CaseContext& context, const std::filesystem::path& home) noexcept {
  std::optional<KeptEvidence>& evidence = context.evidence();
  if (!evidence || evidence->home != home || evidence->folder.empty()) return;
  // The record is cleared before the deletion is tried, so a second call returns early and a
  // failure is warned about once, though the folder may remain on disk.
  const std::filesystem::path folder = std::exchange(evidence->folder, {});
  evidence->written.clear();
  const std::optional<std::string> left = remove_tree(folder);
  if (!left) return;
  // Building the warning allocates, and an exception leaving this noexcept function would end the
  // whole program.
  try {
    context.add_warning("evidence folder " + path_to_utf8(folder) + " was not removed: " + *left);
  } catch (...) {  // no memory left to say it in
  }
}

}  // namespace golden_live
