// fake_vesk: stands in for `vesk live` in the fault-injection tests. It
// answers the invocations of the suite's cases correctly unless FAKE_VESK_FAULT
// names a fault, records what it saw when FAKE_VESK_RECORD_DIR is set (and
// FAKE_VESK_NO_RECORD is not), and
// waits FAKE_VESK_DELAY_MS milliseconds before it answers when that is set.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include "fake_vesk/faults.h"
#include "fake_vesk/record.h"
#include "fake_vesk/reply.h"

namespace {

// Writes all of `bytes`, however small the pipe.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Writes the flood in blocks from one buffer, so that a gibibyte costs the
// fake no memory; stops when the reader has gone (the pipe's end closed).
void write_flood(int fd, const fake_vesk::Flood& flood) {
  static char block[1 << 16];
  std::memset(block, flood.fill, sizeof block);
  for (std::size_t left = flood.bytes.value_or(0); !flood.bytes || left > 0;) {
    const std::size_t n = flood.bytes ? std::min(left, sizeof block) : sizeof block;
    const ssize_t written = ::write(fd, block, n);
    if (written < 0) return;
    if (flood.bytes) left -= static_cast<std::size_t>(written);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const fake_vesk::Invocation invocation = fake_vesk::read_invocation(argc, argv);
  // FAKE_VESK_NO_RECORD keeps a sealed tool from writing outside its
  // sandbox unasked; the directory's name still marks its processes.
  if (const char* directory = std::getenv("FAKE_VESK_RECORD_DIR");
      directory != nullptr && std::getenv("FAKE_VESK_NO_RECORD") == nullptr) {
    fake_vesk::record_invocation(invocation, directory);
  }
  // An invocation this fake does not know comes from a case added after it:
  // the stand-in answers that one, so that the scenarios aimed at the other
  // cases still see it pass, with no edit here. Only when the stand-in
  // cannot be started does the fake refuse it.
  if (invocation.kind == "unrecognised") {
    std::vector<char*> standin_argv(argv, argv + argc + 1);
    standin_argv[0] = const_cast<char*>(FAKE_VESK_STANDIN);
    ::execv(FAKE_VESK_STANDIN, standin_argv.data());
  }
  fake_vesk::Reply reply = fake_vesk::correct_reply(invocation);
  // FAKE_VESK_FAULT may name several faults, separated by commas, so that
  // one run of the suite can fail several cases at once.
  if (const char* faults = std::getenv("FAKE_VESK_FAULT")) {
    for (std::string_view rest = faults; !rest.empty();) {
      const std::size_t comma = rest.find(',');
      const std::string_view fault = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      if (fault.empty()) continue;
      const std::string error = fake_vesk::apply_fault(fault, invocation, reply);
      if (!error.empty()) {
        reply = {98, "", "fake_vesk: " + error + "\n", {}};
        break;
      }
    }
  }
  // A slow tool: every invocation takes this long before it answers.
  if (const char* delay = std::getenv("FAKE_VESK_DELAY_MS"); delay != nullptr && *delay != '\0') {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(delay)));
  }
  // Both streams go out in full before the end; a suite that reads one
  // stream after the other deadlocks on the large-output faults.
  write_all(STDOUT_FILENO, reply.out);
  write_all(STDERR_FILENO, reply.err);
  if (reply.out_flood) write_flood(STDOUT_FILENO, *reply.out_flood);
  if (reply.err_flood) write_flood(STDERR_FILENO, *reply.err_flood);
  if (reply.after_output != nullptr) reply.after_output();
  if (reply.signal) ::raise(*reply.signal);
  return reply.exit_code;
}
