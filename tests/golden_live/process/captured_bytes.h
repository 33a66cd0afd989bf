#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace golden_live {

/// The bytes of one output stream, complete and unchanged, held in the memory
/// the reads filled: a captured byte is written once, never copied into a
/// result. Read-only; copies share the same bytes. Reads as a
/// `std::string_view` wherever one is expected.
class CapturedBytes {
 public:
  CapturedBytes() = default;
  /// Holds `bytes` (tests, and platforms that capture into a string).
  CapturedBytes(std::string bytes);  // NOLINT(google-explicit-constructor)
  CapturedBytes(const char* bytes) : CapturedBytes(std::string(bytes)) {}  // NOLINT
  /// Views `bytes`, which stay valid for as long as `owner` lives.
  CapturedBytes(std::shared_ptr<const void> owner, std::string_view bytes)
      : owner_(std::move(owner)), bytes_(bytes) {}

  std::string_view view() const { return bytes_; }
  operator std::string_view() const { return bytes_; }  // NOLINT(google-explicit-constructor)
  const char* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  const char* begin() const { return bytes_.data(); }
  const char* end() const { return bytes_.data() + bytes_.size(); }
  // The searches of std::string_view, for readers that used a string.
  std::size_t find(std::string_view text, std::size_t at = 0) const {
    return bytes_.find(text, at);
  }
  std::size_t find(char c, std::size_t at = 0) const { return bytes_.find(c, at); }
  std::size_t rfind(std::string_view text, std::size_t at = std::string_view::npos) const {
    return bytes_.rfind(text, at);
  }
  std::string_view substr(std::size_t at, std::size_t n = std::string_view::npos) const {
    return bytes_.substr(at, n);
  }
  bool starts_with(std::string_view text) const { return bytes_.starts_with(text); }
  bool ends_with(std::string_view text) const { return bytes_.ends_with(text); }

  friend bool operator==(const CapturedBytes& left, std::string_view right) {
    return left.bytes_ == right;
  }
  friend std::string operator+(std::string left, const CapturedBytes& right) {
    return left.append(right.bytes_);
  }
  friend std::string operator+(const CapturedBytes& left, std::string_view right) {
    return std::string(left.bytes_).append(right);
  }

 private:
  std::shared_ptr<const void> owner_;
  std::string_view bytes_;
};

/// Writes the bytes as they are (for test failure messages).
std::ostream& operator<<(std::ostream& out, const CapturedBytes& bytes);

}  // namespace golden_live
