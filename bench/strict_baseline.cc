// strict_baseline [THREADS]: the least work the suite's run can take. The
// same runs of the tool as the suite's cases, in the same order, with
// the same arguments, environment, working directories and fixtures, each in
// a fresh private sandbox home that is removed afterwards, THREADS at a time
// (default: hardware threads, as the suite), both streams read to their ends
// through pipes; each run gets what the suite gives it: the home, per-user
// and temporary folders in the home, only the standard streams, a process
// group of its own. Nothing is judged and nothing is kept: no golden file is
// read, no output is stored, no report is written. Exits 1, naming the
// failing system call, if any step fails.
//
// Written against plain system calls on purpose: the suite's own runner,
// sandbox and file helpers are what is being measured. Only pure texts are
// shared with the suite: the settings file, the fixture records and the
// choice of the tool (VESK_BINARY or the bundled stand-in).
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fixtures/agent_registry.h"
#include "sandbox/sandbox_home.h"
#include "system/tool_location.h"

extern char** environ;

namespace {

[[noreturn]] void fail(const std::string& call, const std::string& what) {
  throw std::runtime_error(call + " " + what + ": " + std::strerror(errno));
}

void make_directory(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) fail("mkdir", path);
}

void write_file(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail("open", path);
  const ssize_t n = ::write(fd, bytes.data(), bytes.size());
  ::close(fd);
  if (n != static_cast<ssize_t>(bytes.size())) fail("write", path);
}

// What a case puts into its home before the tool runs.
enum class Fixture { none, repo, saved_context, one_agent, three_agents, one_agent_running };

struct Invocation {
  std::vector<std::string> words;  // after `live`
  Fixture fixture;
  bool in_repo;  // working directory <home>/repo, else ours
};

// The suite's cases in the order it runs them (by name).
const std::vector<Invocation>& invocations() {
  static const std::vector<Invocation> table = {
      {{"fork", "../etc/passwd", "safe-new"}, Fixture::repo, true},
      {{"fork", "ghost-src", "ghost-new"}, Fixture::repo, true},
      {{"clear-psyche", "testid"}, Fixture::none, false},
      {{"context-save", "testid", "inline-summary"}, Fixture::none, false},
      {{"list"}, Fixture::none, false},
      {{"list-psyches"}, Fixture::none, false},
      {{"psyche-download", "testid"}, Fixture::saved_context, false},
      {{"psyche-download", "testid"}, Fixture::none, false},
      {{"pulse-wait", "10"}, Fixture::none, false},
      {{"foobar"}, Fixture::none, false},
      {{"pick-spec"}, Fixture::one_agent_running, true},
      {{"pick-spec"}, Fixture::one_agent, true},
      {{"pick-spec", "--resolve", "../etc/passwd"}, Fixture::repo, true},
      {{"pick-spec"}, Fixture::three_agents, true},
      {{"pick-spec"}, Fixture::repo, true},
  };
  return table;
}

void write_registry(const std::string& home, std::string_view registry) {
  make_directory(home + "/repo");
  make_directory(home + "/repo/.claude");
  write_file(home + "/repo/.claude/LIVE_AGENT_IDS.json", registry);
}

void prepare(const std::string& home, Fixture fixture) {
  switch (fixture) {
    case Fixture::none:
      return;
    case Fixture::repo:
      make_directory(home + "/repo");
      return;
    case Fixture::saved_context: {
      std::string path = home + "/.qel";
      for (const char* part : {"psyches", "tracked", "agents", "testid"}) {
        make_directory(path);
        path += '/';
        path += part;
      }
      make_directory(path);
      write_file(path + "/live_context.md", "test context");
      return;
    }
    case Fixture::one_agent:
      write_registry(home, golden_live::kRegistryOneAgent);
      return;
    case Fixture::three_agents:
      write_registry(home, golden_live::registry_three_agents(std::chrono::system_clock::now()));
      return;
    case Fixture::one_agent_running:
      write_registry(home, golden_live::kRegistryOneAgent);
      make_directory(home + "/.qel");
      make_directory(home + "/.qel/veskery");
      make_directory(home + "/.qel/veskery/doyle");
      write_file(home + "/.qel/veskery/doyle/ready", "");
      write_file(
          home + "/.qel/veskery/doyle/info.json",
          golden_live::running_instance_record("doyle", static_cast<std::uint64_t>(::getpid())));
      return;
  }
}

// Reads both pipes to their ends into one scratch buffer that is reused.
void drain(int out, int err) {
  static thread_local char scratch[64 * 1024];
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  int open_streams = 2;
  while (open_streams > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll", "of the tool's streams");
    }
    for (pollfd& p : fds) {
      if (p.fd < 0 || p.revents == 0) continue;
      const ssize_t n = ::read(p.fd, scratch, sizeof scratch);
      if (n > 0 || (n < 0 && errno == EINTR)) continue;
      p.fd = -1;  // end of file (or a read error): poll skips it from now on
      --open_streams;
    }
  }
}

void run_tool(const std::string& tool, const std::string& home, const Invocation& invocation) {
  std::vector<std::string> words{tool, "live"};
  words.insert(words.end(), invocation.words.begin(), invocation.words.end());
  // The home variables, and the per-user and temporary folders inside the
  // home, as the suite gives every run.
  const std::pair<std::string_view, std::string> overrides[] = {
      {"HOME", home},
      {"USERPROFILE", home},
      {"QEL_HOME", home + "/.qel"},
      {"XDG_CONFIG_HOME", home + "/.config"},
      {"XDG_DATA_HOME", home + "/.local/share"},
      {"XDG_STATE_HOME", home + "/.local/state"},
      {"XDG_CACHE_HOME", home + "/.cache"},
      {"TMPDIR", home + "/.tmp"},
  };
  make_directory(home + "/.tmp");
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    if (std::none_of(std::begin(overrides), std::end(overrides),
                     [&](const auto& o) { return o.first == name; })) {
      environment.emplace_back(text);
    }
  }
  for (const auto& [name, value] : overrides)
    environment.push_back(std::string(name) + '=' + value);
  std::vector<char*> argv, envp;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    fail("pipe2", "for " + tool);
  }
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // Only the three standard streams reach the tool; it runs in its home (or
  // the repository inside it) and in a process group of its own.
  ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  const std::string directory = invocation.in_repo ? home + "/repo" : home;
  ::posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  ::posix_spawnattr_setpgroup(&attributes, 0);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, tool.c_str(), &actions, &attributes, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  for (int fd : {in[0], in[1], out[1], err[1]}) ::close(fd);
  if (spawned != 0) {
    errno = spawned;
    fail("posix_spawn", tool);
  }
  drain(out[0], err[0]);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) fail("waitpid", tool);
  }
}

int remove_entry(const char* path, const struct stat*, int type, FTW*) {
  return (type == FTW_DP ? ::rmdir(path) : ::unlink(path)) == 0 ? 0 : -1;
}

void run_invocation(const std::string& tool, const std::string& temp,
                    const Invocation& invocation) {
  std::string home = temp + "/golden_live-XXXXXX";
  if (::mkdtemp(home.data()) == nullptr) fail("mkdtemp", home);
  try {
    make_directory(home + "/.claude");
    write_file(home + "/.claude/settings.json", golden_live::settings_text(tool));
    prepare(home, invocation.fixture);
    run_tool(tool, home, invocation);
  } catch (...) {
    (void)::nftw(home.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    throw;
  }
  if (::nftw(home.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS) != 0) fail("nftw", home);
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned threads =
      argc == 2 ? static_cast<unsigned>(std::atoi(argv[1])) : std::thread::hardware_concurrency();
  if (argc > 2 || threads == 0) {
    std::fputs("usage: strict_baseline [THREADS]\n", stderr);
    return 2;
  }
  const std::string tool = golden_live::tool_binary();
  const std::string temp = std::filesystem::temp_directory_path().string();

  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < invocations().size();) {
      try {
        run_invocation(tool, temp, invocations()[i]);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "strict_baseline: %s\n", e.what());
        failed = true;
      }
    }
  };
  {
    std::vector<std::jthread> pool;
    for (unsigned t = 0; t < std::min<std::size_t>(threads, invocations().size()); ++t) {
      pool.emplace_back(work);
    }
  }
  return failed ? 1 : 0;
}
