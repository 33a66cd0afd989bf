/*
 * Keeps each agent's context in a file whose path the layout derives from the id. The store holds
 * nothing but that layout, so each call looks at the disk afresh. load and list ask has whether
 * something is saved, while reading and atomic replacement are left to the file helpers.
 */
#include "vesk/context_store.h"

#include <algorithm>
#include <system_error>

#include "vesk/file_io.h"
#include "vesk/path_text.h"

namespace vesk {

bool ContextStore::has(const AgentId& id) const {
  std::error_code ec;
  // The error is dropped, so a path that cannot be examined counts as nothing saved.
  return std::filesystem::is_regular_file(layout_.context_file(id), ec);
}

common::Expected<std::optional<std::string>> ContextStore::load(const AgentId& id) const {
  if (!has(id)) return std::optional<std::string>{};
  auto text = read_whole_file(layout_.context_file(id));
  if (!text) return common::Failure{text.error()};
  return std::optional<std::string>{std::move(text).value()};
}

common::Expected<common::Done> ContextStore::save(const AgentId& id, std::string_view text) const {
  return write_file_atomically(layout_.context_file(id), text);
}

common::Expected<bool> ContextStore::clear(const AgentId& id) const {
  const auto file = layout_.context_file(id);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  // remove returns false without an error when the file has vanished since the check, so only a
  // real error fails.
  if (!std::filesystem::remove(file, ec) && ec) {
    return common::Failure{"cannot remove " + quoted(file) + ": " + ec.message()};
  }
  // The agent's folder goes too when nothing else lives in it; a non-empty one stays.
  std::filesystem::remove(file.parent_path(), ec);
  return true;
}

common::Expected<std::vector<AgentId>> ContextStore::list() const {
  std::vector<AgentId> ids;
  const auto dir = layout_.contexts_dir();
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return ids;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return common::Failure{"cannot list " + quoted(dir) + ": " + ec.message()};
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    auto id = AgentId::parse(path_to_utf8(it->path().filename()));
    if (id && has(*id)) ids.push_back(*id);
  }
  // A failed increment also ends the loop, so without this check a partial list would pass for a
  // complete one.
  if (ec) return common::Failure{"cannot list " + quoted(dir) + ": " + ec.message()};
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace vesk
