#include "harness/report_text.h"

#include <cstddef>

#include "text/utf8.h"

namespace golden_live::harness {
namespace {

// Every failed case's message is held until the end of the run, and a check
// may quote a stream of any size: these bound what a run holds and prints to
// about 48 KiB a case. The end is kept too, because that is where a tool
// usually says what went wrong.
constexpr std::size_t kHead = 40 * 1024;
constexpr std::size_t kTail = 8 * 1024;

}  // namespace

std::string report_text(std::string_view text) {
  if (text.size() <= kHead + kTail) return decode_lossy(text);
  const std::size_t head_end = character_start(text, kHead);
  const std::size_t tail_begin = character_start(text, text.size() - kTail);
  return decode_lossy(text.substr(0, head_end)) + "\n[... " +
         std::to_string(tail_begin - head_end) +
         " bytes of this message left out; --keep-failed keeps what the tool printed ...]\n" +
         decode_lossy(text.substr(tail_begin));
}

}  // namespace golden_live::harness
