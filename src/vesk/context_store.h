#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"
#include "vesk/agent_id.h"
#include "vesk/qel_home.h"

namespace vesk {

/// The saved context of agents: one text file per agent under the QEL home.
class ContextStore {
 public:
  explicit ContextStore(QelLayout layout) : layout_(std::move(layout)) {}

  /// True when `id` has a saved context file.
  bool has(const AgentId& id) const;

  /// The saved text, none when nothing is saved, or a failure when the file cannot be read.
  common::Expected<std::optional<std::string>> load(const AgentId& id) const;

  /// Saves `text` as the context of `id`, replacing any earlier one atomically.
  common::Expected<common::Done> save(const AgentId& id, std::string_view text) const;

  /// Removes the saved context of `id`. True when there was one to remove.
  common::Expected<bool> clear(const AgentId& id) const;

  /// Ids with a saved context, sorted. Folders whose names are not plain ids are skipped.
  common::Expected<std::vector<AgentId>> list() const;

  const QelLayout& layout() const { return layout_; }

 private:
  QelLayout layout_;
};

}  // namespace vesk
