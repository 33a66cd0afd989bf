// Child processes on POSIX systems: posix_spawn, pipes, poll.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string_view>

#include "runner/process.h"

extern char** environ;

namespace golden_live {
namespace {

std::string os_error(const char* call, int error) {
  return std::string(call) + ": " + std::strerror(error);
}

// Owns one file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // close() is not retried on EINTR: on Linux the descriptor is gone anyway.
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read_end;
  Fd write_end;
};

// O_CLOEXEC is set atomically: cases spawn from several threads at once, and
// a pipe end that leaked into another case's child would keep this case
// reading until that other child ended.
std::optional<Pipe> make_pipe(int* error) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    *error = errno;
    return std::nullopt;
  }
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// Bigger pipes mean fewer wake-ups when a tool writes a lot; best effort.
void widen_pipe(int fd) {
#ifdef F_SETPIPE_SZ
  (void)::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#else
  (void)fd;
#endif
}

// The child's environment: ours, with the overridden names replaced.
std::vector<std::string> child_environment(const ProcessSpec& spec) {
  std::set<std::string_view> overridden;
  for (const auto& [name, value] : spec.environment_overrides) overridden.insert(name);
  std::vector<std::string> env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    if (overridden.count(name) == 0) env.emplace_back(text);
  }
  for (const auto& [name, value] : spec.environment_overrides) env.push_back(name + '=' + value);
  return env;
}

class SpawnActions {
 public:
  SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ::posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// Page faults are most of what holding a large output costs; transparent huge
// pages cut their number by 512. Advice only: ignored where unsupported.
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

void advise_huge_pages(char* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  if (size < 2 * kHugePage) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (start + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
  const std::uintptr_t end = (start + size) & ~std::uintptr_t{kHugePage - 1};
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

// One output stream as it arrives. The bytes go into blocks that never move,
// and are joined once at the end: a string grown by doubling would copy
// everything read so far at each growth and briefly hold two copies of it,
// so a large output would cost twice its size in memory.
class StreamCapture {
 public:
  // Reads what the pipe holds into the free space of the last block; false at
  // end of file or on a read error (the stream then keeps what it had).
  bool drain(int fd) {
    for (;;) {
      if (blocks_.empty() || blocks_.back().used == blocks_.back().size) add_block();
      Block& block = blocks_.back();
      const ssize_t n = ::read(fd, block.bytes.get() + block.used, block.size - block.used);
      if (n > 0) {
        block.used += static_cast<std::size_t>(n);
        total_ += static_cast<std::size_t>(n);
        if (block.used < block.size) return true;  // likely empty now; poll again
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      return false;
    }
  }

  // Everything read, as one string; each block is released once copied, so
  // the stream is held about once, not twice, while they are joined.
  std::string take() {
    std::string bytes;
    bytes.reserve(total_);
    advise_huge_pages(bytes.data(), total_);
    for (Block& block : blocks_) {
      bytes.append(block.bytes.get(), block.used);
      block.bytes.reset();
    }
    blocks_.clear();
    total_ = 0;
    return bytes;
  }

 private:
  // Small outputs, the usual case, fit the first block; each further block
  // doubles up to a size that bounds what an unfilled block can waste. Large
  // blocks are aligned to whole huge pages so that all of each can use them.
  static constexpr std::size_t kFirstBlock = 64 * 1024;
  static constexpr std::size_t kLargestBlock = 8 * 1024 * 1024;

  struct BlockDelete {
    std::align_val_t alignment;
    void operator()(char* bytes) const noexcept { ::operator delete[](bytes, alignment); }
  };
  struct Block {
    std::unique_ptr<char[], BlockDelete> bytes;  // uninitialised: read() fills it
    std::size_t size = 0;
    std::size_t used = 0;
  };

  void add_block() {
    const std::size_t size =
        blocks_.empty() ? kFirstBlock : std::min(blocks_.back().size * 2, kLargestBlock);
    const std::align_val_t alignment{size >= 2 * kHugePage ? kHugePage
                                                           : __STDCPP_DEFAULT_NEW_ALIGNMENT__};
    char* bytes = static_cast<char*>(::operator new[](size, alignment));
    blocks_.push_back(Block{{bytes, BlockDelete{alignment}}, size, 0});
    advise_huge_pages(bytes, size);
  }

  std::vector<Block> blocks_;
  std::size_t total_ = 0;
};

}  // namespace

std::variant<ProcessResult, StartError> run_process(const ProcessSpec& spec) {
  int error = 0;
  auto stdin_pipe = make_pipe(&error);
  if (!stdin_pipe) return StartError{os_error("pipe2", error)};
  auto stdout_pipe = make_pipe(&error);
  if (!stdout_pipe) return StartError{os_error("pipe2", error)};
  auto stderr_pipe = make_pipe(&error);
  if (!stderr_pipe) return StartError{os_error("pipe2", error)};
  widen_pipe(stdout_pipe->write_end.get());
  widen_pipe(stderr_pipe->write_end.get());

  SpawnActions actions;
  ::posix_spawn_file_actions_adddup2(actions.get(), stdin_pipe->read_end.get(), STDIN_FILENO);
  ::posix_spawn_file_actions_adddup2(actions.get(), stdout_pipe->write_end.get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(actions.get(), stderr_pipe->write_end.get(), STDERR_FILENO);
  if (spec.working_directory) {
    ::posix_spawn_file_actions_addchdir_np(actions.get(), spec.working_directory->c_str());
  }

  // The child starts with default dispositions and an empty mask, whatever
  // this program (or a test framework around it) has set up.
  SpawnAttributes attributes;
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(attributes.get(), &all);
  ::posix_spawnattr_setsigmask(attributes.get(), &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (spec.time_limit) {
    // Its own process group, so a time-out can end whatever it started too.
    ::posix_spawnattr_setpgroup(attributes.get(), 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  ::posix_spawnattr_setflags(attributes.get(), flags);

  std::vector<std::string> argv_storage;
  argv_storage.reserve(spec.arguments.size() + 1);
  argv_storage.push_back(spec.program);
  argv_storage.insert(argv_storage.end(), spec.arguments.begin(), spec.arguments.end());
  std::vector<char*> argv;
  for (std::string& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_storage = child_environment(spec);
  std::vector<char*> envp;
  for (std::string& e : env_storage) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int spawn_error = ::posix_spawn(&pid, spec.program.c_str(), actions.get(), attributes.get(),
                                        argv.data(), envp.data());
  // Our copies of the child's ends go at once: stdout and stderr reach end of
  // file only when every writer has closed them.
  stdin_pipe->read_end.reset();
  stdout_pipe->write_end.reset();
  stderr_pipe->write_end.reset();
  if (spawn_error != 0) {
    return StartError{os_error("posix_spawn", spawn_error) + " (program: " + spec.program + ")"};
  }

  // Nothing is ever written to the child's input: closing our end now lets a
  // child that reads see end of input at once.
  stdin_pipe->write_end.reset();

  ProcessResult result;
  ::fcntl(stdout_pipe->read_end.get(), F_SETFL, O_NONBLOCK);
  ::fcntl(stderr_pipe->read_end.get(), F_SETFL, O_NONBLOCK);
  Fd* streams[2] = {&stdout_pipe->read_end, &stderr_pipe->read_end};
  StreamCapture captures[2];

  // Both streams are read to their ends before the child is reaped. A
  // grandchild that inherited the pipes and outlives the tool therefore keeps
  // this loop waiting until it, too, closes them or exits: the capture is then
  // complete, at the cost of that wait.
  const auto deadline = spec.time_limit
                            ? std::optional(std::chrono::steady_clock::now() + *spec.time_limit)
                            : std::nullopt;
  bool killed = false;
  while (*streams[0] || *streams[1]) {
    pollfd fds[2];
    nfds_t count = 0;
    int which[2];
    for (int s = 0; s < 2; ++s) {
      if (*streams[s]) {
        fds[count] = pollfd{streams[s]->get(), POLLIN, 0};
        which[count++] = s;
      }
    }
    int timeout_ms = -1;
    if (deadline && !killed) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      timeout_ms = static_cast<int>(std::max<std::int64_t>(0, left.count()));
    }
    const int ready = ::poll(fds, count, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;  // streams keep what they had
    }
    if (ready == 0) {
      ::kill(-pid, SIGKILL);
      killed = true;
      result.timed_out = true;
      continue;
    }
    for (nfds_t k = 0; k < count; ++k) {
      if (fds[k].revents == 0) continue;
      if (!captures[which[k]].drain(fds[k].fd)) streams[which[k]]->reset();
    }
  }
  result.stdout_bytes = captures[0].take();
  result.stderr_bytes = captures[1].take();
  int status = 0;
  if (deadline && !killed) {
    // The streams ended in time, but a child may close its output and keep
    // running: the time limit bounds this wait too.
    for (;;) {
      const pid_t waited = ::waitpid(pid, &status, WNOHANG);
      if (waited == pid) break;
      if (waited < 0 && errno != EINTR) return StartError{os_error("waitpid", errno)};
      if (std::chrono::steady_clock::now() >= *deadline) {
        ::kill(-pid, SIGKILL);
        result.timed_out = true;
        break;
      }
      ::usleep(2000);
    }
    if (!result.timed_out) {
      if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
      return result;
    }
  }
  for (;;) {
    const pid_t waited = ::waitpid(pid, &status, 0);
    if (waited == pid) break;
    if (waited < 0 && errno == EINTR) continue;
    return StartError{os_error("waitpid", errno)};
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

}  // namespace golden_live
