// The subcommands that work on saved agent context.
#include <optional>

#include "vesk/agent_id.h"
#include "vesk/commands.h"
#include "vesk/context_store.h"
#include "vesk/file_io.h"

namespace vesk {
namespace {

// Checks `text` as an agent id; on a bad one reports "<tag>:<text>" and returns none.
std::optional<AgentId> checked_id(const LiveContext& ctx, std::string_view text,
                                  std::string_view tag) {
  // The tag tells the caller which argument was bad: live_fork passes INVALID_SRC for the source
  // and INVALID_NEW for the target.
  if (auto problem = AgentId::problem(text)) {
    ctx.err << "error: " << tag << ':' << printable(text) << ": " << *problem << '\n';
    return std::nullopt;
  }
  return AgentId::parse(text);
}

// Returns the exit code as well, so a command can print its error and leave in one statement.
int report(const LiveContext& ctx, const std::string& message) {
  ctx.err << "error: " << message << '\n';
  return kExitFailure;
}

}  // namespace

int live_list_psyches(const LiveContext& ctx) {
  const ContextStore store(ctx.layout);
  auto ids = store.list();
  if (!ids) return report(ctx, ids.error());
  // Having nothing saved is a normal result: the note goes to `err`, `out` stays empty and the
  // exit code is 0.
  if (ids->empty()) {
    ctx.err << "No psyche agents.\n";
    return kExitOk;
  }
  for (const auto& id : *ids) ctx.out << id.str() << '\n';
  return kExitOk;
}

int live_psyche_download(const LiveContext& ctx, std::string_view id_text) {
  auto id = checked_id(ctx, id_text, "INVALID_ID");
  if (!id) return kExitFailure;
  auto text = ContextStore(ctx.layout).load(*id);
  if (!text) return report(ctx, text.error());
  // There are two layers here: the outer one fails when the file cannot be read, the inner one is
  // empty when nothing is saved. A saved file of zero bytes passes both and prints nothing.
  if (!text->has_value()) {
    return report(ctx,
                  "NO-CONTEXT:" + id->str() + ": no saved context for agent '" + id->str() + "'");
  }
  // No newline is added, since it would make the output differ from the stored bytes.
  ctx.out << **text;
  return kExitOk;
}

int live_clear_psyche(const LiveContext& ctx, std::string_view id_text) {
  auto id = checked_id(ctx, id_text, "INVALID_ID");
  if (!id) return kExitFailure;
  auto removed = ContextStore(ctx.layout).clear(*id);
  if (!removed) return report(ctx, removed.error());
  if (*removed) {
    ctx.err << "Cleared the saved context of " << id->str() << ".\n";
  } else {
    // Clearing is idempotent: the wanted state, no context, already holds.
    ctx.err << "NO-CONTEXT:" << id->str() << ": nothing to clear.\n";
  }
  return kExitOk;
}

int live_context_save(const LiveContext& ctx, std::string_view id_text, std::string_view summary) {
  auto id = checked_id(ctx, id_text, "INVALID_ID");
  if (!id) return kExitFailure;
  // Refused before the store is touched, because save would replace an earlier context with an
  // empty file.
  if (summary.empty()) {
    ctx.err << "error: the summary is empty; there is nothing to save\n";
    return kExitUsage;
  }
  const ContextStore store(ctx.layout);
  auto saved = store.save(*id, summary);
  if (!saved) return report(ctx, saved.error());
  // The size counts bytes, not characters: "é" in UTF-8 adds 2.
  ctx.err << "Saved the context of " << id->str() << " (" << summary.size() << " bytes) to "
          << quoted(ctx.layout.context_file(*id)) << ".\n";
  return kExitOk;
}

int live_fork(const LiveContext& ctx, std::string_view source_text, std::string_view target_text) {
  auto source = checked_id(ctx, source_text, "INVALID_SRC");
  if (!source) return kExitFailure;
  auto target = checked_id(ctx, target_text, "INVALID_NEW");
  if (!target) return kExitFailure;
  // Without this check, forking an agent that has context into itself would reach the
  // NEW_HAS_CONTEXT message below, whose advice to clear the target would delete the very context
  // to be copied.
  if (*source == *target) {
    return report(ctx, "SAME_ID:" + source->str() + ": an agent cannot be forked into itself");
  }
  const ContextStore store(ctx.layout);
  auto text = store.load(*source);
  if (!text) return report(ctx, text.error());
  if (!text->has_value()) {
    return report(ctx, "NO_CONTEXT:" + source->str() + ": agent '" + source->str() +
                           "' has no saved context to fork");
  }
  // save replaces whatever is there, so this check is what keeps the target's own context from
  // being overwritten.
  if (store.has(*target)) {
    return report(ctx, "NEW_HAS_CONTEXT:" + target->str() + ": agent '" + target->str() +
                           "' already has saved context; clear it first");
  }
  // The target gets its own copy of the text, so later saves or clears of either agent leave the
  // other alone.
  auto saved = store.save(*target, **text);
  if (!saved) return report(ctx, saved.error());
  ctx.err << "Forked the context of " << source->str() << " into " << target->str() << ".\n";
  return kExitOk;
}

}  // namespace vesk
