#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

/// An agent id that is safe to use as one path component: non-empty, only ASCII letters,
/// digits, '-', '_' and '.', and neither "." nor "..". Every path built from an id takes an
/// AgentId, so an unchecked string can never choose which file is touched.
class AgentId {
 public:
  /// The id, or none when `text` is not a plain id.
  static std::optional<AgentId> parse(std::string_view text);

  /// Why `text` is not a plain id, or none when it is one.
  static std::optional<std::string> problem(std::string_view text);

  const std::string& str() const { return text_; }

  friend bool operator==(const AgentId&, const AgentId&) = default;
  friend auto operator<=>(const AgentId&, const AgentId&) = default;

 private:
  explicit AgentId(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

/// `text` made safe to show in a message: printable ASCII is kept, every other byte becomes
/// "\xNN", so a hostile id cannot smuggle terminal control sequences into the output.
std::string printable(std::string_view text);

}  // namespace vesk
