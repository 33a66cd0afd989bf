#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "text/patterns.h"

namespace golden_live {

/// Fails the case with `message` unless `text` holds one of `any_of`
/// (exact, case-sensitive substrings, tried in order). After the message,
/// whose words stay as the case wrote them, come the lines that say what was
/// wanted and where it was looked for:
///   required text: "<text>" (or "<a>" or "<b>")
///   searched: <searched>
void check_contains(std::string_view text, std::initializer_list<std::string_view> any_of,
                    std::string_view searched, std::string message);

/// The same for texts known only when the suite runs (a case file's).
/// With `patterns`, each text is one with patterns (text/pattern_match.h)
/// that some part of `text` must match.
void check_contains(std::string_view text, std::span<const std::string_view> any_of,
                    std::string_view searched, std::string message,
                    const PatternValues* patterns = nullptr);

/// Fails the case with `message` when `text` holds any of `none_of`; the
/// lines after it say which text was found and where:
///   forbidden text: "<text>"
///   searched: <searched>
void check_lacks(std::string_view text, std::span<const std::string_view> none_of,
                 std::string_view searched, std::string message,
                 const PatternValues* patterns = nullptr);

/// The lines `check_contains` adds after the message, each beginning with a
/// line end.
std::string required_text_lines(std::span<const std::string_view> any_of,
                                std::string_view searched);

}  // namespace golden_live
