#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "vesk/instance_record.h"
#include "vesk/qel_home.h"
#include "vesk/timestamp.h"

namespace vesk {

/// Exit codes: success, a refusal or failure of the command, a command line that makes no sense.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

/// Shortest and longest period `pulse-wait` accepts, in seconds.
inline constexpr long long kMinPulsePeriod = 60;
inline constexpr long long kMaxPulsePeriod = 86400;

/// Everything a `live` subcommand works with. Data goes to `out`, messages to `err`.
struct LiveContext {
  QelLayout layout;
  std::filesystem::path project_dir;
  Instant now;
  ProcessProbe alive;
  std::ostream& out;
  std::ostream& err;
};

// Each returns the process exit code.

/// Online agents, one "<id>\t<state>\t<detail>" line each; with `include_offline`, also every
/// registered agent and every running-instance record that is not live.
int live_list(const LiveContext& ctx, bool include_offline);
/// Ids with saved context, one a line.
int live_list_psyches(const LiveContext& ctx);
/// Checks the period and prints when the next pulse is due; never sleeps.
int live_pulse_wait(const LiveContext& ctx, std::string_view period);
/// Prints the saved context of `id` unchanged.
int live_psyche_download(const LiveContext& ctx, std::string_view id);
/// Removes the saved context of `id`; nothing saved is no failure.
int live_clear_psyche(const LiveContext& ctx, std::string_view id);
/// Saves `summary` as the context of `id`.
int live_context_save(const LiveContext& ctx, std::string_view id, std::string_view summary);
/// Copies the saved context of `source` to `target`, which must have none.
int live_fork(const LiveContext& ctx, std::string_view source, std::string_view target);
/// Prints the pick-spec decision document, or with `resolve` the answer for that one id.
int live_pick_spec(const LiveContext& ctx, const std::optional<std::string>& resolve);

}  // namespace vesk
