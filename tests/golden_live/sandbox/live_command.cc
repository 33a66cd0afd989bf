#include "sandbox/live_command.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "check/case_context.h"
#include "check/file_steps.h"
#include "seal/sealed_run.h"
#include "system/paths.h"
#include "system/tool_location.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;

// Where the tool's per-user and temporary files go, as paths below the home:
// nothing a tool reads or writes through these variables reaches the
// developer's own configuration, caches or temporary folder.
enum class Folder {
  named,    ///< the variable names it; the tool makes it when it needs it
  created,  ///< made before the run: the folder must exist to be usable
  private_  ///< made before the run, for the owner alone (mode 0700)
};

struct SandboxVariable {
  std::string_view name;
  std::string_view below_home;  ///< '/'-separated
  Folder folder;
};

#ifdef _WIN32
// The folders of a Windows profile, where a tool finds them under
// USERPROFILE; TMPDIR too, for tools that read it on any platform.
constexpr SandboxVariable kSandboxVariables[] = {
    {"XDG_CONFIG_HOME", ".config", Folder::named},
    {"XDG_DATA_HOME", ".local/share", Folder::named},
    {"XDG_STATE_HOME", ".local/state", Folder::named},
    {"XDG_CACHE_HOME", ".cache", Folder::named},
    {"APPDATA", "AppData/Roaming", Folder::created},
    {"LOCALAPPDATA", "AppData/Local", Folder::created},
    {"TEMP", "AppData/Local/Temp", Folder::created},
    {"TMP", "AppData/Local/Temp", Folder::created},
    {"TMPDIR", "AppData/Local/Temp", Folder::created},
};
#else
// The XDG defaults below HOME (which tools that read no XDG variable use
// anyway), and a temporary folder of the sandbox's own, as private as the
// session's runtime folder, under each name tools look for, the runtime
// folder's too. One folder, not two: on ext4 each folder made and removed
// costs a run of the tool about 70 µs.
constexpr SandboxVariable kSandboxVariables[] = {
    {"XDG_CONFIG_HOME", ".config", Folder::named},
    {"XDG_DATA_HOME", ".local/share", Folder::named},
    {"XDG_STATE_HOME", ".local/state", Folder::named},
    {"XDG_CACHE_HOME", ".cache", Folder::named},
    {"TMPDIR", ".tmp", Folder::private_},
    {"TMP", ".tmp", Folder::named},
    {"TEMP", ".tmp", Folder::named},
    {"XDG_RUNTIME_DIR", ".tmp", Folder::named},
};
#endif

// `home` and a '/'-separated path below it, as text with the platform's
// separators: what `(home / below).make_preferred()` names, made without
// taking both paths apart, which each run of the tool would otherwise pay
// for every variable.
std::string below_home(std::string_view home, std::string_view below) {
  std::string text;
  text.reserve(home.size() + 1 + below.size());
  text.append(home);
  if (!text.empty() && text.back() != '/' && text.back() != fs::path::preferred_separator) {
    text += static_cast<char>(fs::path::preferred_separator);
  }
  text.append(below);
#ifdef _WIN32
  std::replace(text.begin(), text.end(), '/', '\\');
#endif
  return text;
}

// Hands what the tool prints to `sink` a line at a time, as it comes, each
// stream on its own; a last line without its end, and a line so long that
// holding it would cost memory, go as they are.
LiveOutput live_lines(std::string case_name,
                      std::function<void(std::string_view, std::string_view)> sink) {
  constexpr std::size_t kLongestHeld = std::size_t{64} << 10;
  auto pending = std::make_shared<std::array<std::string, 2>>();
  return [case_name = std::move(case_name), sink = std::move(sink), pending](
             int stream, std::string_view bytes) {
    std::string& held = (*pending)[static_cast<std::size_t>(stream)];
    held.append(bytes);
    std::size_t start = 0;
    for (std::size_t end; (end = held.find('\n', start)) != std::string::npos; start = end + 1) {
      sink(case_name, std::string_view(held).substr(start, end + 1 - start));
    }
    held.erase(0, start);
    if ((bytes.empty() && !held.empty()) || held.size() > kLongestHeld) {
      sink(case_name, held + '\n');
      held.clear();
    }
  };
}

// The whole preparation, with the run's settings and stop given.
Command live_command(const fs::path& home, std::string tool, const SuiteSettings& settings,
                     std::stop_token run_stop, const std::string& case_name) {
  Command command(std::move(tool));
  command.arg("live");
  const std::string home_text = path_to_utf8(home);
  command.env("HOME", home_text);
  command.env("USERPROFILE", home_text);
  command.env("QEL_HOME", below_home(home_text, ".qel"));
  for (const SandboxVariable& variable : kSandboxVariables) {
    std::string folder = below_home(home_text, variable.below_home);
    if (variable.folder != Folder::named) {
      create_directories_or_fail(path_from_utf8(folder));
      if (variable.folder == Folder::private_) make_private_or_fail(path_from_utf8(folder));
    }
    command.env(std::string(variable.name), std::move(folder));
  }
  // Not the caller's directory: a tool that writes where it runs writes
  // into the sandbox. Cases that need another directory set their own.
  command.current_dir(home);
  // The run's limits reach the tool through its case; under a debugger or
  // a tracer it takes as long as it takes.
  if (settings.time_limit && settings.run_under.empty()) command.timeout(*settings.time_limit);
  if (!settings.run_under.empty()) command.run_under(settings.run_under);
  if (settings.debugger) command.share_terminal();
  if (settings.live_output) command.live_output(live_lines(case_name, settings.live_output));
  command.stop_on(std::move(run_stop));
  command.max_output(settings.max_output);
  if (settings.sealed_run != nullptr) command.seal(settings.sealed_run->plan_for(home));
  return command;
}

}  // namespace

Command live_command(const fs::path& home, std::string tool) {
  const CaseContext& context = current_case();
  return live_command(home, std::move(tool), context.settings(), context.run_stop(),
                      context.case_name());
}

Command live_command(const fs::path& home) {
  const CaseContext& context = current_case();
  return live_command(home, tool_binary(context.settings().project), context.settings(),
                      context.run_stop(), context.case_name());
}

}  // namespace golden_live
