// A tiny program for the runner's unit tests, driven by its arguments, on
// every platform (the roles marked POSIX or Windows are that platform's
// alone). Everything it prints is UTF-8 with "\n" line ends.
//
//   child flood OUT_BYTES ERR_BYTES [SEED]  OUT_BYTES of pattern(SEED) on stdout and
//                                           ERR_BYTES of pattern(SEED + 1) on stderr,
//                                           both at the same time; a writer whose
//                                           stream was closed stops, and the child
//                                           then exits 90 (on POSIX SIGPIPE ends it)
//   child read-stdin                        reads stdin to its end, prints "stdin bytes: N"
//   child cwd                               prints its working directory
//   child environ                           prints its whole environment, one entry per line,
//                                           in the order the system keeps it
//   child readenv NAME...                   prints read_environment_variable's view of each
//                                           name: "NAME set|not_unicode|unset [value]"
//   child args ARG...                       prints each argument followed by a NUL byte
//   child write-hex HEX                     writes the bytes spelled by HEX to stdout
//   child exit CODE                         exits with CODE (decimal, may be negative)
//   child sleep MS                          sleeps, then exits 0
//   child close-and-sleep MS                closes stdout and stderr, then sleeps MS
//   child grandchild MS                     prints the pid of a grandchild that keeps stdout
//                                           and stderr open for MS, then exits 0 at once
//   child sandbox-parent                    makes a sandbox home and prints its parent folder
// POSIX:
//   child raise SIGNAME                     raises KILL, TERM or INT; prints "survived" if alive
//   child escaped-grandchild MS STREAM [BYTES]
//                                           the same as grandchild, with a grandchild in a
//                                           session of its own that keeps only STREAM (out,
//                                           err) open; first BYTES of pattern(8) on STREAM
//   child signals                           prints "blocked:" and "ignored:" with the numbers
//                                           of the signals blocked or ignored in it
//   child via-ignoring-parent ARG...        ignores and blocks SIGTERM and SIGPIPE in itself,
//                                           runs `child ARG...` with the suite's runner and
//                                           copies that run's stdout
// Windows:
//   child lone-surrogate                    runs `readenv GOLDEN_LIVE_LONE GOLDEN_LIVE_PAIR` in
//                                           a copy of itself whose environment holds an
//                                           unpaired surrogate in the first, a pair in the
//                                           second, and passes on its exit code
#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "helpers/child_system.h"
#include "sandbox/sandbox_home.h"
#include "system/environment.h"
#include "system/paths.h"
#include "unit_support/pattern.h"

namespace golden_live::unit::child {
namespace {

// Small writes, so that the two streams' writers go at their own pace and a
// parent that drains one stream before the other deadlocks. False once the
// stream is closed.
bool write_in_chunks(Stream stream, const std::string& bytes) {
  constexpr std::size_t kChunk = 4096;
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    if (!write_all(stream, std::string_view(bytes).substr(at, kChunk))) return false;
  }
  return true;
}

int flood(std::size_t out_bytes, std::size_t err_bytes, unsigned seed) {
  const std::string out = pattern(out_bytes, seed);
  const std::string err = pattern(err_bytes, seed + 1);
  std::atomic<bool> err_written{true};
  std::thread err_writer([&] { err_written = write_in_chunks(Stream::err, err); });
  const bool out_written = write_in_chunks(Stream::out, out);
  err_writer.join();
  return out_written && err_written ? 0 : 90;
}

void print(std::string_view text) { write_all(Stream::out, text); }

int read_environment(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const EnvironmentValue value = read_environment_variable(name.c_str());
    using State = EnvironmentValue::State;
    const char* state = value.state == State::set           ? "set"
                        : value.state == State::not_unicode ? "not_unicode"
                                                            : "unset";
    print(name + " " + state + " [" + value.value + "]\n");
  }
  return 0;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  std::_Exit(93);
}

}  // namespace

int run(const std::vector<std::string>& words) {
  if (words.empty()) return 64;
  const std::string_view mode = words[0];
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  const auto number = [&](std::size_t i) {
    return i < words.size() ? std::strtoull(words[i].c_str(), nullptr, 10) : 0ULL;
  };
  const auto milliseconds = [&](std::size_t i) { return std::chrono::milliseconds(number(i)); };

  if (mode == "flood") {
    return flood(number(1), number(2), static_cast<unsigned>(number(3)));
  }
  if (mode == "read-stdin") {
    print("stdin bytes: " + std::to_string(read_all_input()));
    return 0;
  }
  if (mode == "cwd") {
    print(path_to_utf8(std::filesystem::current_path()));
    return 0;
  }
  if (mode == "environ") {
    for (const std::string& entry : environment_entries()) print(entry + "\n");
    return 0;
  }
  if (mode == "readenv") return read_environment(rest);
  if (mode == "args") {
    for (const std::string& word : rest) print(word + '\0');
    return 0;
  }
  if (mode == "write-hex" && words.size() > 1) {
    const std::string_view hex = words[1];
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      bytes += static_cast<char>(hex_value(hex[i]) * 16 + hex_value(hex[i + 1]));
    }
    print(bytes);
    return 0;
  }
  if (mode == "exit" && words.size() > 1) {
    return static_cast<int>(std::strtol(words[1].c_str(), nullptr, 10));
  }
  if (mode == "sleep") {
    std::this_thread::sleep_for(milliseconds(1));
    return 0;
  }
  if (mode == "close-and-sleep") {
    close_output_streams();
    std::this_thread::sleep_for(milliseconds(1));
    return 0;
  }
  if (mode == "grandchild") {
    const std::optional<long> pid = start_sleeping_copy(milliseconds(1));
    if (!pid) return 91;
    print(std::to_string(*pid) + "\n");
    return 0;
  }
  if (mode == "sandbox-parent") {
    try {
      const SandboxHome home = sandbox_home();
      print(path_to_utf8(home.path().parent_path()));
      return 0;
    } catch (const std::exception& e) {
      write_all(Stream::err, e.what());
      return 94;
    }
  }
  return run_platform_role(words).value_or(64);
}

}  // namespace golden_live::unit::child
