#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "harness/harness_main.h"
#include "harness/options.h"
#include "harness/test_case.h"

namespace golden_live::harness {

/// What is done with the pending golden files that `--pending` left.
enum class ReviewKind { review, accept, reject };

/// `golden_live review|accept|reject [--from DIR] [run options] [FILTER...]`.
struct ReviewCommand {
  ReviewKind kind = ReviewKind::review;
  /// A folder `--pending=DIR` wrote (a CI job's artefact); none: the
  /// pending files beside the golden files.
  std::optional<std::filesystem::path> from;
  /// The words but `--from`, the command among them as the first FILTER:
  /// parsed as a run's are, for the filters, `--exact`, `--skip` and
  /// `--project-root`.
  std::vector<std::string> run_args;
};

/// The command `args` spell when their first FILTER (the first word that
/// is neither an option nor an option's value) is `review`, `accept` or
/// `reject`; none otherwise (a run); a usage error for a `--from` without
/// its folder, or without such a command.
std::variant<std::monostate, ReviewCommand, UsageError> review_command(
    const std::vector<std::string>& args);

/// Carries `command` out on the pending files of the cases `options`
/// selects from `cases` (a pending file no case reads is named, never
/// accepted), reporting to `out` and `err`. `review` asks on
/// `surroundings.input` and refuses (exit status 2) when it is no terminal.
/// Returns 0, 1 when a file could not be accepted or rejected, or 2.
int run_review_command(const ReviewCommand& command, const Options& options,
                       const std::vector<TestCase>& cases, std::ostream& out, std::ostream& err,
                       const Surroundings& surroundings);

}  // namespace golden_live::harness
