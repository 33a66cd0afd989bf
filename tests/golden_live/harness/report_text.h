#pragma once

#include <string>
#include <string_view>

namespace golden_live::harness {

/// A case's message or note as it goes into the report: valid UTF-8
/// (ill-formed bytes become U+FFFD) and at most about 48 KiB. A longer text
/// keeps its first 40 KiB and its last 8 KiB, with a line between them that
/// says how many bytes were left out.
std::string report_text(std::string_view text);

}  // namespace golden_live::harness
