/*
 * Checks and fills the placeholders in a case file's texts. One walk splits a text into literal
 * pieces and parsed placeholders and passes them to two callbacks. The check ignores the pieces
 * and keeps the error, while the filling joins them into the result, so both follow the same
 * grammar.
 */
#include "data_cases/placeholders.h"

#include <charconv>

#include "text/iso_time.h"

namespace golden_live::data_cases {
namespace {

// One placeholder's inside, between `${` and `}`: the span it stands for
// (zero for `now`), or none for `pid`; an error text when it is neither.
struct Parsed {
  bool is_pid = false;
  std::chrono::seconds span{0};
  std::optional<std::string> error = {};
};

// "now-3h" splits into the number "3" and the unit 'h', which gives a span of 3 * 3600 = 10800
// seconds.
Parsed parse_inside(std::string_view inside) {
  if (inside == "pid") return {.is_pid = true};
  if (inside == "now") return {};
  constexpr std::string_view prefix = "now-";
  const std::string_view bad_message =
      "a placeholder is ${pid}, ${now} or ${now-<N><unit>} with the unit s, m, h or d";
  // At least two characters must follow the prefix, a digit and a unit, so "now-h" is refused
  // here.
  if (inside.substr(0, prefix.size()) != prefix || inside.size() < prefix.size() + 2) {
    return {.error =
                "unknown placeholder ${" + std::string(inside) + "}: " + std::string(bad_message)};
  }
  const std::string_view number = inside.substr(prefix.size(), inside.size() - prefix.size() - 1);
  std::int64_t count = 0;
  // from_chars stops at the first character that does not fit, so `end` must reach the end of the
  // number: "now-3xh" fails on that. It does accept a minus sign, hence the separate test for a
  // negative count.
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), count);
  const char unit = inside.back();
  // Zero marks an unknown unit and is tested before the division by it. The limit is divided
  // rather than the count multiplied, so the test cannot overflow: for days it is 1000000000 /
  // 86400 = 11574.
  const std::int64_t unit_seconds = unit == 's'   ? 1
                                    : unit == 'm' ? 60
                                    : unit == 'h' ? 3600
                                    : unit == 'd' ? 86400
                                                  : 0;
  // Up to about 30 years back: enough for any fixture, far from overflow.
  if (error != std::errc() || end != number.data() + number.size() || count < 0 ||
      unit_seconds == 0 || count > 1'000'000'000 / unit_seconds) {
    return {.error =
                "unknown placeholder ${" + std::string(inside) + "}: " + std::string(bad_message)};
  }
  return {.span = std::chrono::seconds(count * unit_seconds)};
}

// Walks `text`, handing each literal piece and each placeholder to `out`;
// stops at the first bad placeholder and returns its error.
template <typename Literal, typename Placeholder>
std::optional<std::string> walk(std::string_view text, Literal literal, Placeholder placeholder) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t dollar = text.find('$', at);
    if (dollar == std::string_view::npos) break;
    // Resuming after the brace leaves the rest literal, so "$${pid}" comes out as "${pid}".
    if (text.substr(dollar, 3) == "$${") {
      literal(text.substr(at, dollar - at));
      literal("${");
      at = dollar + 3;
      continue;
    }
    // A '$' that opens nothing is ordinary text, as in "$5".
    if (text.substr(dollar, 2) != "${") {
      literal(text.substr(at, dollar + 1 - at));
      at = dollar + 1;
      continue;
    }
    const std::size_t close = text.find('}', dollar);
    if (close == std::string_view::npos) {
      return "a placeholder opened with ${ is not closed with }";
    }
    Parsed parsed = parse_inside(text.substr(dollar + 2, close - dollar - 2));
    // Pieces before the bad placeholder may already have been handed out, so output is whole only
    // when no error is returned.
    if (parsed.error) return parsed.error;
    literal(text.substr(at, dollar - at));
    placeholder(parsed);
    at = close + 1;
  }
  literal(text.substr(at));
  return std::nullopt;
}

}  // namespace

std::optional<std::string> placeholder_error(std::string_view text) {
  return walk(
      text, [](std::string_view) {}, [](const Parsed&) {});
}

std::string fill_placeholders(std::string_view text, const PlaceholderValues& values) {
  std::string out;
  // The result is dropped because the text has passed placeholder_error; a bad placeholder would
  // cut the output short here.
  walk(
      text, [&](std::string_view piece) { out += piece; },
      [&](const Parsed& parsed) {
        out += parsed.is_pid ? std::to_string(values.process_id)
                             : iso_time_ago(values.now, parsed.span);
      });
  return out;
}

}  // namespace golden_live::data_cases
