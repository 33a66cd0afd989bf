/*
 * Turns command-line words into one call of a live_* function and returns the exit code. run_cli
 * lets build_live bind the parser to a LiveArgs, parses, and answers help requests and usage
 * errors itself. Only then does it resolve the QEL home, build a LiveContext and pass both to
 * dispatch, so help and usage errors do not depend on a usable home. The parser writes into the
 * LiveArgs by reference, so that object must stay in place while the parser is in use.
 */
#include "vesk/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <optional>

#include "vesk/agent_id.h"
#include "vesk/commands.h"

namespace vesk {
namespace {

// Each note ends with a line end and build_live joins notes with one more, which leaves a blank
// line between them.
constexpr const char* kIdsAndFilesNote =
    "Agent ids are plain names: ASCII letters, digits, '-', '_' and '.', not '.' or '..'.\n"
    "Saved context lives in <QEL home>/psyches/tracked/agents/<id>/live_context.md and\n"
    "running-instance records in <QEL home>/veskery/<id>/, where the QEL home is $QEL_HOME,\n"
    "else $HOME/.qel, else %USERPROFILE%\\.qel. The project registry is\n"
    "./.claude/LIVE_AGENT_IDS.json.\n";

constexpr const char* kPulseWaitNote =
    "pulse-wait never blocks: it checks the period (60 to 86400 seconds) and prints at once\n"
    "when the next pulse would be due.\n";

constexpr const char* kPickSpecNote =
    "pick-spec prints one JSON document. No registered agent: \"prompt-new\" with three\n"
    "starters. One registered agent, offline: \"auto\". Every registered agent online:\n"
    "\"all-live\", one \"Fork <id>\" option each. Otherwise, including a mix of online and\n"
    "offline agents: \"pick\", every agent as an option, most recently active first; online\n"
    "agents appear as \"Fork <id>\" described \"live (...)\", offline ones as their id described\n"
    "\"last active ... ago\". --resolve <id> answers for one id; an id that is not plain gives\n"
    "a document with an \"error\" member, still with exit code 0.\n";

constexpr const char* kOutputNote =
    "Data goes to stdout, messages to stderr. Exit codes: 0 success (clear-psyche with nothing\n"
    "saved included), 1 refused or failed (bad id, no saved context, broken registry), 2\n"
    "unusable command line (unknown subcommand, missing argument, pulse period out of range).\n";

// CLI11's usage line would show the hidden catch-all positional of `live`; a command that
// groups subcommands reads better as "<name> <SUBCOMMAND>".
class VeskFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* app, std::string name) const override {
    // Given an empty filter, get_subcommands returns all registered subcommands, not just the
    // parsed ones. So `vesk live` gets the short form whatever was typed, while `vesk live fork`
    // keeps CLI11's line with its positionals.
    if (app->get_subcommands({}).empty()) return CLI::Formatter::make_usage(app, std::move(name));
    return "\nUsage: " + name + " <SUBCOMMAND>\n";
  }
};

// The subcommands and the values they fill, kept together so dispatch can see what was given.
struct LiveArgs {
  // These pointers do not own anything: the CLI::App given to build_live owns the subcommands and
  // must outlive their use in dispatch.
  CLI::App* live = nullptr;
  CLI::App* list = nullptr;
  CLI::App* list_psyches = nullptr;
  CLI::App* pulse_wait = nullptr;
  CLI::App* psyche_download = nullptr;
  CLI::App* clear_psyche = nullptr;
  CLI::App* context_save = nullptr;
  CLI::App* fork = nullptr;
  CLI::App* pick_spec = nullptr;

  std::vector<std::string> stray_words;  // words after `live` that name no subcommand
  bool all = false;
  std::string period;
  std::string id;
  std::string summary;
  std::string source;
  std::string target;
  // Stays without a value unless --resolve is given; dispatch passes it on unchanged.
  std::optional<std::string> resolve;
};

// CLI11 keeps a reference to `id` and fills it during the parse, so the caller must pass a string
// that lives that long. Three commands share LiveArgs::id, which works because at most one of them
// is parsed.
void add_id_argument(CLI::App* command, std::string& id, const std::string& what) {
  command->add_option("id", id, what)->required();
}

void build_live(CLI::App& app, LiveArgs& a) {
  a.live = app.add_subcommand("live", "Work with live agents and their saved context");
  // Catches an unknown word so it can be named in the error, rather than CLI11's generic text.
  a.live->add_option("subcommand", a.stray_words)->group("");

  a.list = a.live->add_subcommand("list", "List online agents (with --all, offline ones too)");
  a.list->add_flag("--all", a.all, "Include offline agents");

  a.list_psyches = a.live->add_subcommand("list-psyches", "List agents with saved context");

  a.pulse_wait = a.live->add_subcommand(
      "pulse-wait", "Check a pulse period and print when the next pulse is due (never blocks)");
  // The period is taken as text with no validator attached, so the range is not enforced by the
  // parser: `pulse-wait 10` parses and reaches live_pulse_wait as "10".
  a.pulse_wait->add_option("seconds", a.period, "Pulse period in seconds, 60 to 86400")->required();

  a.psyche_download =
      a.live->add_subcommand("psyche-download", "Print an agent's saved context on stdout");
  add_id_argument(a.psyche_download, a.id, "Agent id");

  a.clear_psyche = a.live->add_subcommand("clear-psyche", "Remove an agent's saved context");
  add_id_argument(a.clear_psyche, a.id, "Agent id");

  a.context_save = a.live->add_subcommand("context-save", "Save a summary as an agent's context");
  add_id_argument(a.context_save, a.id, "Agent id");
  a.context_save->add_option("summary", a.summary, "Context text to save")->required();

  a.fork = a.live->add_subcommand("fork", "Copy an agent's saved context to a new agent id");
  a.fork->add_option("source", a.source, "Agent whose context is copied")->required();
  a.fork->add_option("new", a.target, "New agent id; must have no saved context")->required();

  a.pick_spec = a.live->add_subcommand("pick-spec",
                                       "Print, as JSON, which agent to start: see the notes below");
  a.pick_spec->add_option("--resolve", a.resolve, "Answer for this one agent id instead");

  // Footers are inherited when a subcommand is added, so each is set once all exist.
  for (CLI::App* command : a.live->get_subcommands({})) {
    command->footer(std::string("\n") + kIdsAndFilesNote + "\n" + kOutputNote);
  }
  // This and the next two calls replace footers that are already set, so they must stay after the
  // loop, which would otherwise overwrite those of pulse-wait and pick-spec.
  a.pulse_wait->footer(std::string("\n") + kPulseWaitNote + "\n" + kOutputNote);
  a.pick_spec->footer(std::string("\n") + kPickSpecNote + "\n" + kIdsAndFilesNote);
  a.live->footer(std::string("\n") + kIdsAndFilesNote + "\n" + kPulseWaitNote + "\n" +
                 kPickSpecNote + "\n" + kOutputNote);
}

// The command the user reached before parsing stopped: the deepest parsed subcommand.
const CLI::App* deepest_command(const CLI::App& app) {
  // Called without a filter, get_subcommands returns only what was parsed: for `vesk live fork
  // --help` the walk goes from vesk to live to fork. If nothing was parsed, the result is the app
  // itself.
  const CLI::App* current = &app;
  for (;;) {
    const auto parsed = current->get_subcommands();
    if (parsed.empty()) return current;
    current = parsed.front();
  }
}

// Walks up through the parents and prepends each name, so the fork command gives "vesk live fork".
std::string command_path(const CLI::App* command) {
  std::string path = command->get_name();
  for (const CLI::App* parent = command->get_parent(); parent != nullptr;
       parent = parent->get_parent()) {
    path = parent->get_name() + " " + path;
  }
  return path;
}

int usage_error(const CLI::App* command, const std::string& message, std::ostream& err) {
  std::string usage = VeskFormatter().make_usage(command, command_path(command));
  // CLI11 pads its usage line with line ends; only the line itself belongs in the message.
  const auto first = usage.find_first_not_of("\n ");
  const auto last = usage.find_last_not_of("\n ");
  // If the text is all blanks, `first` is npos and substr would throw std::out_of_range, hence the
  // separate empty case.
  usage = first == std::string::npos ? std::string() : usage.substr(first, last - first + 1);
  // VeskFormatter's short form already starts with the label, so it is added only where it is
  // absent.
  if (usage.rfind("Usage:", 0) != 0) usage = "Usage: " + usage;
  err << "error: " << message << "\n\n"
      << usage << "\n\nFor more information, try '" << command_path(command) << " --help'.\n";
  return kExitUsage;
}

// Needs at least one stray word, and names only the first: `vesk live foobar x` reports 'foobar'.
// The word is raw user input, so it goes through printable.
int unrecognized_subcommand(const LiveArgs& a, std::ostream& err) {
  return usage_error(a.live, "unrecognized subcommand '" + printable(a.stray_words.front()) + "'",
                     err);
}

// pick-spec is reached by elimination, so the caller must have made sure that some subcommand of
// `live` was parsed. A new command needs its own test above the last line, or it would run
// pick-spec.
int dispatch(const LiveArgs& a, const LiveContext& ctx) {
  if (a.list->parsed()) return live_list(ctx, a.all);
  if (a.list_psyches->parsed()) return live_list_psyches(ctx);
  if (a.pulse_wait->parsed()) return live_pulse_wait(ctx, a.period);
  if (a.psyche_download->parsed()) return live_psyche_download(ctx, a.id);
  if (a.clear_psyche->parsed()) return live_clear_psyche(ctx, a.id);
  if (a.context_save->parsed()) return live_context_save(ctx, a.id, a.summary);
  if (a.fork->parsed()) return live_fork(ctx, a.source, a.target);
  return live_pick_spec(ctx, a.resolve);
}

}  // namespace

int run_cli(const std::vector<std::string>& args, const ToolEnvironment& env, std::ostream& out,
            std::ostream& err) {
  CLI::App app{"vesk: stand-in for the live-agent tool, covering the `live` commands", "vesk"};
  // CLI11 copies the formatter and the maximum number of subcommands to a subcommand when it is
  // added, so both are set before build_live. The minimum is not copied.
  app.require_subcommand(1);
  app.formatter(std::make_shared<VeskFormatter>());
  LiveArgs live_args;
  build_live(app, live_args);

  // CLI11 consumes its argument list from the back.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    // This overload skips no program name, so `args` must start with the first real word: {"live",
    // "list"} is passed as {"list", "live"}.
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp derives from ParseError, so its handler must come first, or a request for help
    // would end as a usage error.
    const CLI::App* command = deepest_command(app);
    const CLI::App* parent = command->get_parent();
    // help appends the command's own name to the prefix, so only the parent's path is passed:
    // "vesk live" for fork.
    out << command->help(parent == nullptr ? "" : command_path(parent));
    return kExitOk;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    // A stray word explains the failure better than whatever CLI11 tripped over after it.
    if (!live_args.stray_words.empty()) return unrecognized_subcommand(live_args, err);
    return usage_error(deepest_command(app), e.what(), err);
  }

  // The hidden positional accepts unknown words, so `vesk live foobar` parses without an exception
  // and is refused only here.
  if (!live_args.stray_words.empty()) return unrecognized_subcommand(live_args, err);
  // The required subcommand set on `app` is satisfied by `live` itself, so a bare `vesk live` gets
  // this far. Without this check dispatch would treat it as pick-spec.
  if (live_args.live->get_subcommands().empty()) {
    return usage_error(live_args.live, "a subcommand is required", err);
  }

  auto qel_home = resolve_qel_home(env.home);
  if (!qel_home) {
    err << "error: " << qel_home.error() << '\n';
    return kExitFailure;
  }
  const LiveContext ctx{QelLayout(*qel_home), env.working_dir, env.now, env.alive, out, err};
  return dispatch(live_args, ctx);
}

}  // namespace vesk
