/*
 * Collects what the running tool can see into one string of record entries and writes it with a
 * single call at the end. The helpers above record_invocation either return the value of an entry
 * or append entries themselves. The appending ones add nothing for an unset variable or a file
 * that gives no bytes, while a missing file's modification time is still recorded, as "none". The
 * open descriptors are listed before standard input is probed, and that probe may consume a byte
 * which a later reader would then miss.
 */
#include "fake_vesk/record.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

#include "common/record_format.h"

namespace fake_vesk {
namespace {

namespace fs = std::filesystem;
using golden_live_faults::record_entry;

// "eof" when a read returns end of input within a short wait, "data" when
// something arrives, "open" when the input stays open: a suite that forgot
// to close it would leave a reading tool hanging.
std::string standard_input_state() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  // A timeout (0) and a failed poll (-1) both count as "open". A pipe whose writers have closed
  // also wakes poll, through POLLHUP, and the read below then returns 0, which gives "eof".
  if (::poll(&input, 1, 2000) <= 0) return "open";
  char byte;
  const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
  return n == 0 ? "eof" : n > 0 ? "data" : "error";
}

std::string modification_time(const fs::path& path) {
  std::error_code error;
  const auto time = fs::last_write_time(path, error);
  if (error) return "none";
  // Ticks of the file clock, whose epoch may differ from the system clock's: compare this with
  // other such values, not with the "now" entry.
  return std::to_string(time.time_since_epoch().count());
}

// One line "<fd> <what it is>" per open descriptor, read from /proc/self/fd:
// a suite that leaks a pipe end into the tool shows here, before any hang.
// The listing's own descriptor (a /proc/<pid>/fd directory) is left out.
std::string open_descriptors() {
  std::vector<std::pair<int, std::string>> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    std::error_code unreadable;
    const std::string target = fs::read_symlink(entry.path(), unreadable).string();
    if (unreadable || (target.rfind("/proc/", 0) == 0 && target.ends_with("/fd"))) continue;
    found.emplace_back(std::stoi(entry.path().filename().string()), target);
  }
  // Pairs sort by number first, so descriptor 10 comes after 9; sorted as text it would come
  // before.
  std::sort(found.begin(), found.end());
  std::string lines;
  for (const auto& [fd, target] : found) lines += std::to_string(fd) + ' ' + target + '\n';
  return lines;
}

void add_environment(std::string& record, const char* name) {
  if (const char* value = std::getenv(name))
    record += record_entry(std::string("env.") + name, value);
}

void add_file(std::string& record, std::string_view key, const fs::path& path) {
  if (const auto bytes = read_file(path)) record += record_entry(key, *bytes);
}

}  // namespace

void record_invocation(const Invocation& invocation, const fs::path& directory) {
  std::string record;
  std::string argv;
  // The NUL after each word keeps blanks and empty words apart: {"a", ""} is stored as a, NUL,
  // NUL.
  for (const std::string& word : invocation.argv) argv += word + '\0';
  record += record_entry("argv", argv);
  record += record_entry("cwd", invocation.cwd.string());
  add_environment(record, "HOME");
  add_environment(record, "USERPROFILE");
  add_environment(record, "QEL_HOME");
  add_environment(record, "VESK_BINARY");
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                           "TMPDIR", "TMP", "TEMP", "XDG_RUNTIME_DIR"}) {
    add_environment(record, name);
  }
  record += record_entry("fds", open_descriptors());
  record += record_entry("stdin", standard_input_state());
  record += record_entry("pid", std::to_string(::getpid()));
  record += record_entry("ppid", std::to_string(::getppid()));
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  record +=
      record_entry("now", std::to_string(std::chrono::floor<std::chrono::seconds>(now).count()));

  const fs::path home = invocation.home.value_or("");
  // Without a qel_home the path is empty and cannot exist, so "qel_exists" reads "no".
  const fs::path qel = invocation.qel_home.value_or("");
  const fs::path instance = instance_directory(invocation, "doyle");
  std::error_code ignored;
  record += record_entry("qel_exists", fs::exists(qel, ignored) ? "yes" : "no");
  const char* tmpdir = std::getenv("TMPDIR");
  record += record_entry("tmpdir_is_directory",
                         tmpdir != nullptr && fs::is_directory(tmpdir, ignored) ? "yes" : "no");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const auto runtime_mode = fs::status(runtime == nullptr ? "" : runtime, ignored).permissions();
  // The mode is written in decimal, so 0700 reads "448"; an unset variable gives an empty value.
  record +=
      record_entry("runtime_dir_mode",
                   runtime == nullptr ? "" : std::to_string(static_cast<unsigned>(runtime_mode)));
  add_file(record, "file.settings", home / ".claude" / "settings.json");
  add_file(record, "file.registry", registry_file(invocation));
  add_file(record, "file.ready", instance / "ready");
  add_file(record, "file.info", instance / "info.json");
  add_file(record, "file.context", context_file(invocation));
  record += record_entry("mtime.ready", modification_time(instance / "ready"));
  record += record_entry("mtime.info", modification_time(instance / "info.json"));

  (void)write_file(directory / (invocation.kind + ".record"), record);
}

}  // namespace fake_vesk
