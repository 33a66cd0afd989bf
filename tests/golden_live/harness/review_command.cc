/*
 * Carries out review, accept and reject on pending golden files. review_command takes --from out
 * of the arguments and recognises the command word; run_review_command then lists the pending
 * files, keeps those that a selected case reads, and either asks about them one by one or settles
 * them in a row. Both ways go through settle, which does the work and reports it. Summaries and
 * diffs are read from disk each time they are made, so an accept builds its summary before it
 * touches the files.
 */
#include "harness/review_command.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "check/failure.h"
#include "golden/change_summary.h"
#include "golden/exit_code_text.h"
#include "golden/golden_files.h"
#include "golden/pending_set.h"
#include "harness/filter.h"
#include "system/file_system.h"
#include "system/paths.h"
#include "system/tool_location.h"
#include "text/line_diff.h"
#include "text/white_space.h"

namespace golden_live::harness {
namespace {

// A pending file with the cases that read its golden file.
struct InScope {
  PendingGolden file;
  std::vector<std::string> cases;
};

std::string shown_golden(const PendingGolden& file) {
  return std::string(kGoldenDirectoryName) + "/" + path_to_utf8(file.golden.filename());
}

// With --from the pending file lies in another folder, so its whole path is shown; otherwise the
// short form beside the golden file is enough.
std::string shown_pending(const ReviewCommand& command, const PendingGolden& file) {
  if (command.from) return path_to_utf8(file.pending);
  return std::string(kGoldenDirectoryName) + "/" + path_to_utf8(file.pending.filename());
}

// A file's bytes; none when it does not exist or cannot be read.
std::optional<std::string> bytes_of(const std::filesystem::path& path) {
  common::Expected<std::string> bytes = read_file_bytes(path);
  return bytes ? std::optional(std::move(bytes).value()) : std::nullopt;
}

// The one-line summary of the change, as --bless gives it.
std::string change_line(const PendingGolden& file) {
  const std::string after = bytes_of(file.pending).value_or(std::string());
  const std::optional<std::string> before = bytes_of(file.golden);
  // A missing golden file counts as empty text here, while the exit code branch below keeps it
  // apart as no code at all.
  if (file.stream != "exitcode") return stream_change(file.stream, before.value_or(""), after);
  // Gives no code both for a missing file and for text that does not parse. White space is trimmed
  // first, so a final newline does not matter.
  const auto code = [](const std::optional<std::string>& text) -> std::optional<std::int32_t> {
    if (!text) return std::nullopt;
    const common::Expected<std::int32_t> value = parse_exit_code(trim_white_space(*text));
    return value ? std::optional(*value) : std::nullopt;
  };
  return exit_code_change(code(before), code(after).value_or(0));
}

// What the review shows of a change: the line diff, or where lines do not
// help, the bytes as a failure shows them.
std::string difference(const PendingGolden& file) {
  const std::string after = bytes_of(file.pending).value_or(std::string());
  const std::optional<std::string> before = bytes_of(file.golden);
  if (!before) return "  a new golden file: " + show(after);
  // The change line already tells of both exit codes. The empty result makes review_on_terminal
  // print nothing more.
  if (file.stream == "exitcode") return {};
  std::string diff = line_diff(*before, after);
  if (diff.empty())
    diff = byte_equality_message("pending file against golden file", after, *before);
  return diff;
}

// A null `options` means no filtering: the names of all cases that read the file.
// run_review_command asks that way first, to tell a file nobody reads from one whose cases are
// merely not selected.
std::vector<std::string> readers(const std::vector<TestCase>& cases, const PendingGolden& file,
                                 const Options* options) {
  std::vector<std::string> names;
  for (const TestCase& test : cases) {
    if (!reads_golden(test, file.golden_name)) continue;
    if (options == nullptr || is_selected(test.name, *options)) names.push_back(test.name);
  }
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// Accepts or rejects one file; false when it could not be done.
bool settle(ReviewKind kind, const ReviewCommand& command, const InScope& item,
            const Options& options, std::ostream& out, std::ostream& err) {
  // Must come before accept_pending: the summary compares the pending file with the golden file as
  // they stand before the accept.
  const std::string change = kind == ReviewKind::accept ? change_line(item.file) : std::string();
  const common::Expected<common::Done> done =
      kind == ReviewKind::accept ? accept_pending(item.file, project_root(options.settings.project))
                                 : reject_pending(item.file);
  // The error is reported here, so callers only count the result and go on with the next file.
  if (!done) {
    err << "error: " << done.error() << '\n';
    return false;
  }
  if (kind == ReviewKind::accept) {
    out << "accepted " << shown_golden(item.file) << " from " << shown_pending(command, item.file)
        << '\n'
        << change << '\n';
  } else {
    out << "rejected " << shown_pending(command, item.file) << '\n';
  }
  return true;
}

// One pending file after another on a terminal: a accept, r reject, s skip,
// q quit. The end of the input quits.
int review_on_terminal(const ReviewCommand& command, const std::vector<InScope>& items,
                       const Options& options, std::istream& in, std::ostream& out,
                       std::ostream& err) {
  std::size_t accepted = 0, rejected = 0, skipped = 0;
  bool failed = false;
  // Declared outside the loop because the closing line works out from it how many files were not
  // reached.
  std::size_t i = 0;
  for (; i < items.size(); ++i) {
    const InScope& item = items[i];
    out << "\n[" << i + 1 << "/" << items.size() << "] " << shown_golden(item.file) << " (case "
        << joined(item.cases) << ")\n"
        << "pending: " << shown_pending(command, item.file) << '\n'
        << change_line(item.file) << '\n';
    if (const std::string diff = difference(item.file); !diff.empty()) out << diff << '\n';
    std::string answer;
    // Asks again until the trimmed answer is exactly one of the four letters; an empty line or a
    // capital A is asked again.
    while (true) {
      out << "a accept, r reject, s skip, q quit: " << std::flush;
      // Without this, the end of the input would repeat the question for ever, as no later read
      // could succeed.
      if (!std::getline(in, answer)) answer = "q";
      answer = std::string(trim_white_space(answer));
      if (answer == "a" || answer == "r" || answer == "s" || answer == "q") break;
    }
    // Leaves `i` on the file just shown, which thus counts as left: quitting at the third of five
    // files has i = 2 and reports 3 left for later.
    if (answer == "q") break;
    if (answer == "s") {
      ++skipped;
      continue;
    }
    const ReviewKind kind = answer == "a" ? ReviewKind::accept : ReviewKind::reject;
    // A file that could not be settled enters none of the three counts; it shows only in the error
    // line and the exit status 1.
    if (!settle(kind, command, item, options, out, err)) {
      failed = true;
      continue;
    }
    ++(kind == ReviewKind::accept ? accepted : rejected);
  }
  out << "\nreviewed: " << accepted << " accepted, " << rejected << " rejected, " << skipped
      << " skipped";
  if (i < items.size()) out << ", " << items.size() - i << " left for later";
  out << '\n' << std::flush;
  // Skipping files or quitting early is no failure and still returns 0.
  return failed ? 1 : 0;
}

}  // namespace

std::variant<std::monostate, ReviewCommand, UsageError> review_command(
    const std::vector<std::string>& args) {
  ReviewCommand command;
  bool from_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--from") {
      // The word after --from is taken as the folder whatever it looks like; only a --from at the
      // very end is refused.
      if (i + 1 == args.size()) return UsageError{"--from needs the folder --pending=DIR wrote"};
      // Steps over the folder as well, so that it does not reach run_args and pass for a FILTER.
      // If --from is given twice, the last one counts.
      command.from = path_from_utf8(args[++i]);
      from_given = true;
    } else if (word.rfind("--from=", 0) == 0) {
      // 7 is the length of "--from=", so "--from=out" gives "out".
      command.from = path_from_utf8(word.substr(7));
      from_given = true;
    } else {
      command.run_args.push_back(word);
    }
  }
  // The command is the first word that is no option nor an option's value:
  // the run's first FILTER, as the run's own parser reads it.
  const ParsedOptions parsed = parse_options(command.run_args);
  const auto* options = std::get_if<Options>(&parsed);
  // Arguments that do not parse leave this empty and so name no command; the parse error itself is
  // not reported from here.
  const std::string first =
      options != nullptr && !options->filters.empty() ? options->filters.front() : std::string();
  if (first == "review") {
    command.kind = ReviewKind::review;
  } else if (first == "accept") {
    command.kind = ReviewKind::accept;
  } else if (first == "reject") {
    command.kind = ReviewKind::reject;
  } else if (from_given) {
    return UsageError{"--from goes with review, accept or reject"};
  } else {
    return std::monostate{};
  }
  return command;
}

int run_review_command(const ReviewCommand& command, const Options& options,
                       const std::vector<TestCase>& cases, std::ostream& out, std::ostream& err,
                       const Surroundings& surroundings) {
  // Checked before any file is listed, so a refused review prints nothing else. It also guarantees
  // that the input dereferenced further down is not null.
  if (command.kind == ReviewKind::review &&
      (surroundings.input == nullptr || !surroundings.input_is_terminal)) {
    err << "error: golden_live review asks on a terminal, and its input is none; accept or "
           "reject the pending golden files with golden_live accept [FILTER...] or "
           "golden_live reject [FILTER...]\n";
    return 2;
  }
  const std::filesystem::path golden =
      project_root(options.settings.project) / kGoldenDirectoryName;
  // Without --from the golden folder is searched for pending files too, so both arguments are the
  // same path.
  const auto listed = pending_goldens(command.from.value_or(golden), golden);
  if (!listed) {
    err << "error: " << listed.error() << '\n';
    return 2;
  }
  std::vector<InScope> items;
  for (const PendingGolden& file : *listed) {
    if (readers(cases, file, nullptr).empty()) {
      // Its case is gone: only --unreferenced delete, or a person, removes it.
      out << "unreferenced pending file: " << shown_pending(command, file) << " (no case reads "
          << shown_golden(file) << "); left as it is\n";
      continue;
    }
    std::vector<std::string> selected = readers(cases, file, &options);
    // A file read only by cases that the filters leave out is passed over without a word.
    if (!selected.empty()) items.push_back({file, std::move(selected)});
  }
  const char* const verb = command.kind == ReviewKind::reject   ? "reject"
                           : command.kind == ReviewKind::accept ? "accept"
                                                                : "review";
  // Having nothing to do is a success; the message mentions the selection only when a filter or
  // skip may be why.
  if (items.empty()) {
    out << "no pending golden files"
        << (options.filters.empty() && options.skip.empty() ? "" : " of the cases selected")
        << "; nothing to " << verb << '\n'
        << std::flush;
    return 0;
  }
  if (command.kind == ReviewKind::review) {
    return review_on_terminal(command, items, options, *surroundings.input, out, err);
  }
  std::size_t done = 0;
  // settle returns a bool that adds 0 or 1, and a failed file does not stop the ones after it.
  for (const InScope& item : items) done += settle(command.kind, command, item, options, out, err);
  // Only accept and reject get here, and both take a plain "ed": "accepted 2 of 3 pending golden
  // files", which then returns 1.
  out << verb << "ed " << done << " of " << items.size() << " pending golden files\n" << std::flush;
  return done == items.size() ? 0 : 1;
}

}  // namespace golden_live::harness
