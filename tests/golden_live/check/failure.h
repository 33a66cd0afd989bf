#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/expected.h"

namespace golden_live {

/// Raised by a check that does not hold; ends the case, which the harness
/// then reports as failed with `what()` as its message.
class Failure : public std::exception {
 public:
  explicit Failure(std::string message, std::string check = {})
      : message_(std::move(message)), check_(std::move(check)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }
  /// Which check failed, as the JUnit report names it ("golden stdout",
  /// "required text", "pick-spec member /kind"); empty: a check of the
  /// case's own.
  const std::string& check() const noexcept { return check_; }

 private:
  std::string message_;
  std::string check_;
};

/// Fails the case with `message`.
[[noreturn]] void fail(std::string message);

/// Fails the case with `message`, naming the kind of check that failed.
[[noreturn]] void fail_check(std::string check, std::string message);

/// `message` followed by `lines` (each beginning with a line end): the
/// case's own words stay exactly as they are, and a message that already
/// ends its last line gets no empty line in between.
std::string with_lines_after(std::string message, std::string_view lines);

/// The value `result` holds; else fails the case with its failure's message.
template <typename T>
T value_or_fail(common::Expected<T> result) {
  if (!result) fail(result.error());
  return std::move(result).value();
}

/// Fails the case with `message` unless `condition` holds.
inline void check(bool condition, std::string_view message) {
  if (!condition) fail(std::string(message));
}

/// The report of an equality check that did not hold: the check's own text
/// (may be empty), the left (actual) and right (expected) values as shown
/// by `show`, and an optional note on where they differ.
std::string equality_message(std::string_view text, std::string_view left, std::string_view right,
                             std::string_view note = {});

/// How values appear in equality reports.
std::string show(std::int64_t value);
/// Bytes as an escaped, quoted string with their length, so that a missing
/// line end or a stray CR is visible. Past 4 KiB only the first KiB is shown,
/// followed by how many bytes were left out.
std::string show(std::string_view bytes);

/// Where two byte strings first differ, for the equality report; for a side
/// that `show` cut short, also the bytes around that place.
std::string first_difference(std::string_view left, std::string_view right);

/// The equality report of two byte strings: both shown, where they first
/// differ, and, when both are multi-line text, a line diff after that.
std::string byte_equality_message(std::string_view text, std::string_view left,
                                  std::string_view right);

/// Fails with an equality report unless `actual == expected`. Two integers,
/// or two byte strings (anything a std::string_view is made from); any other
/// pair does not compile. `text` is the check's own text, if any.
template <typename Actual, typename Expected>
requires(std::is_integral_v<Actual>&& std::is_integral_v<Expected>) ||
    (std::convertible_to<const Actual&, std::string_view> &&
     std::convertible_to<const Expected&, std::string_view>)void check_eq(const Actual& actual,
                                                                          const Expected& expected,
                                                                          std::string_view text =
                                                                              {}) {
  if (actual == expected) return;
  if constexpr (std::is_integral_v<Actual> && std::is_integral_v<Expected>) {
    fail(equality_message(text, show(static_cast<std::int64_t>(actual)),
                          show(static_cast<std::int64_t>(expected))));
  } else {
    fail(byte_equality_message(text, std::string_view(actual), std::string_view(expected)));
  }
}

}  // namespace golden_live
