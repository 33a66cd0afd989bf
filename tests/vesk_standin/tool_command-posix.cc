/*
 * Runs a program with posix_spawn and collects its exit code and both output streams. The setters
 * only record arguments, overrides and folder; run() reads them without changing them, so one
 * command can be run repeatedly. It creates the pipes, describes the child's descriptors and
 * folder as spawn actions, builds argv and the environment, spawns, drains both pipes and finally
 * reaps the child. Small owning classes release descriptors and actions when a failure throws.
 */
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tool_command.h"

extern char** environ;

namespace vesk_test {
namespace {

// The error is a parameter because the posix_spawn family returns its error number, while pipe2,
// poll, read and waitpid set errno.
[[noreturn]] void fail(const std::string& call, int error) {
  throw std::runtime_error(call + ": " + std::strerror(error));
}

// Closes a descriptor once; -1 means already closed.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  // A copy would close the same number twice, and by then it might belong to another open file.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

class SpawnActions {
 public:
  SpawnActions() {
    if (int rc = ::posix_spawn_file_actions_init(&actions_); rc != 0) {
      fail("posix_spawn_file_actions_init", rc);
    }
  }
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Inherited entries that are overridden are dropped before the overrides are appended, so no
// inherited duplicate competes. With A=1 and B=2 inherited and A=3 overriding, the child gets B=2,
// A=3.
std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto name = text.substr(0, text.find('='));
    bool overridden = false;
    for (const auto& [key, value] : overrides) overridden = overridden || key == name;
    if (!overridden) entries.push_back(text);
  }
  for (const auto& [key, value] : overrides) entries.push_back(key + "=" + value);
  return entries;
}

// The result points into the given strings and ends with the null that exec expects. The strings
// must outlive it and stay unmodified until the spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

ToolCommand& ToolCommand::arg(std::string value) {
  args_.push_back(std::move(value));
  return *this;
}

ToolCommand& ToolCommand::args(const std::vector<std::string>& values) {
  args_.insert(args_.end(), values.begin(), values.end());
  return *this;
}

ToolCommand& ToolCommand::env(std::string name, std::string value) {
  env_.emplace_back(std::move(name), std::move(value));
  return *this;
}

ToolCommand& ToolCommand::current_dir(std::filesystem::path dir) {
  dir_ = std::move(dir);
  return *this;
}

ToolRun ToolCommand::run() const {
  int out_fds[2];
  int err_fds[2];
  // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 lack the
  // flag and survive as its stdout and stderr.
  if (::pipe2(out_fds, O_CLOEXEC) != 0) fail("pipe2", errno);
  Fd out_read(out_fds[0]);
  Fd out_write(out_fds[1]);
  if (::pipe2(err_fds, O_CLOEXEC) != 0) fail("pipe2", errno);
  Fd err_read(err_fds[0]);
  Fd err_write(err_fds[1]);

  SpawnActions actions;
  int rc =
      ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (rc == 0)
    rc = ::posix_spawn_file_actions_adddup2(actions.get(), out_write.get(), STDOUT_FILENO);
  if (rc == 0)
    rc = ::posix_spawn_file_actions_adddup2(actions.get(), err_write.get(), STDERR_FILENO);
  if (rc == 0 && dir_) rc = ::posix_spawn_file_actions_addchdir_np(actions.get(), dir_->c_str());
  if (rc != 0) fail("posix_spawn_file_actions", rc);

  std::vector<std::string> argv_texts{program_.string()};
  argv_texts.insert(argv_texts.end(), args_.begin(), args_.end());
  auto argv = pointers(argv_texts);
  auto env_texts = child_environment(env_);
  auto envp = pointers(env_texts);

  pid_t pid = 0;
  rc = ::posix_spawn(&pid, program_.c_str(), actions.get(), nullptr, argv.data(), envp.data());
  if (rc != 0) fail("posix_spawn " + program_.string(), rc);

  // The parent must drop its write ends first: while it holds them the pipes never reach end of
  // file. Then both streams are drained together, so a child that fills one pipe while we block
  // on the other cannot deadlock us; only after both ends are closed do we wait for the child.
  out_write.reset();
  err_write.reset();
  ToolRun result;
  pollfd polls[2] = {{out_read.get(), POLLIN, 0}, {err_read.get(), POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_streams = 2;
  while (open_streams > 0) {
    if (::poll(polls, 2, -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll", errno);
    }
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN: a closed pipe may report only POLLHUP, and the read
      // then returns 0.
      if (polls[i].fd < 0 || polls[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(polls[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail("read", errno);
      if (n == 0) {
        // poll skips negative descriptors, so a finished stream keeps its slot and the indexes
        // still match sinks.
        polls[i].fd = -1;
        --open_streams;
      } else {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      }
    }
  }

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) fail("waitpid", errno);
  }
  // After death by signal exit_code stays empty.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

}  // namespace vesk_test
