#pragma once

#include <string>
#include <utility>
#include <variant>

// The one way this project returns an error, shared by the suite and the
// stand-in tool: a value, or a Failure that says what went wrong.
namespace common {

/// Why something could not be done: one line of text, already naming what went wrong and where.
struct Failure {
  std::string message;
};

/// The value of an Expected that carries nothing but success.
struct Done {};

/// Either a value or a Failure. A small stand-in for std::expected, which GCC 12 lacks in C++20.
template <typename T>
class Expected {
 public:
  Expected(T value) : state_(std::move(value)) {}            // NOLINT(google-explicit-constructor)
  Expected(Failure failure) : state_(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

  /// True when a value is held.
  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  /// The value; only valid when ok().
  const T& value() const& { return std::get<T>(state_); }
  T& value() & { return std::get<T>(state_); }
  // By value, so `for (auto& x : f().value())` never refers into a destroyed temporary.
  T value() && { return std::get<T>(std::move(state_)); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

  /// The failure's message; only valid when !ok().
  const std::string& error() const { return std::get<Failure>(state_).message; }

 private:
  std::variant<T, Failure> state_;
};

}  // namespace common
