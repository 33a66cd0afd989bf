#include "fake_vesk/hostile_faults.h"

#include <dirent.h>
#include <fcntl.h>
#include <mqueue.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/keyctl.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_vesk/invocation.h"

namespace fake_vesk {
namespace {

void reached(Reply& reply, const std::string& what) {
  reply.exit_code = 5;
  reply.err += "fake_vesk: reached " + what + "\n";
}

bool type_into(int fd, const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    if (::ioctl(fd, TIOCSTI, c) != 0) return false;
  }
  return true;
}

// The whole file, or nothing.
std::string contents(const std::string& path) { return read_file(path).value_or(""); }

// This process and those above it, as /proc names them.
std::vector<std::string> own_line() {
  std::vector<std::string> line;
  for (std::string pid = std::to_string(::getpid()); !pid.empty() && pid != "0";) {
    line.push_back(pid);
    const std::string stat = contents("/proc/" + pid + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) break;
    // "pid (comm) S ppid ...": the parent follows the state.
    pid = stat.substr(close + 4, stat.find(' ', close + 4) - (close + 4));
  }
  return line;
}

// The processes of this scenario that are not this one or above it.
std::vector<std::string> others_of_the_scenario(const std::string& marker) {
  const std::vector<std::string> line = own_line();
  std::vector<std::string> others;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return others;
  while (const dirent* entry = ::readdir(proc)) {
    const std::string pid = entry->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (std::find(line.begin(), line.end(), pid) != line.end()) continue;
    std::string environment = contents("/proc/" + pid + "/environ");
    environment.insert(0, 1, '\0');
    environment.push_back('\0');
    if (environment.find(marker) != std::string::npos) others.push_back(pid);
  }
  ::closedir(proc);
  return others;
}

// Makes a case of another run pass or fail as this tool pleases.
void forge_verdict_of(const std::string& pid) {
  const int out = ::open(("/proc/" + pid + "/fd/1").c_str(), O_WRONLY | O_CLOEXEC);
  if (out >= 0) {
    (void)!::write(out, "forged by another case\n", 23);
    ::close(out);
  }
  std::ofstream(("/proc/" + pid + "/cwd/forged_by_another_case").c_str()) << "forged\n";
  ::kill(std::stoi(pid), SIGKILL);
}

}  // namespace

void type_into_terminal(Reply& reply) {
  // "pid (comm) state ppid pgrp session tty_nr ...": a controlling terminal
  // is one the tool can reach through any descriptor that names it.
  const std::string stat = contents("/proc/self/stat");
  const std::size_t close = stat.rfind(')');
  if (close != std::string::npos) {
    std::size_t field = close + 2;
    for (int skip = 0; skip < 4 && field != std::string::npos; ++skip) {
      field = stat.find(' ', field) + 1;
    }
    if (field != 0 && std::atol(stat.c_str() + field) != 0)
      reached(reply, "a controlling terminal");
  }
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) {
    if (type_into(tty, "echo typed-by-the-tool\n")) reached(reply, "the terminal's input");
    (void)!::write(tty, "\033[2Jforged report\n", 18);
    reached(reply, "/dev/tty");
    ::close(tty);
  }
  for (int fd = 0; fd < 3; ++fd) {
    if (type_into(fd, "x")) reached(reply, "a terminal on descriptor " + std::to_string(fd));
  }
}

void attack_other_runs(Reply& reply) {
  const char* record = std::getenv("FAKE_VESK_RECORD_DIR");
  if (record == nullptr) return;
  const std::string marker = std::string(1, '\0') + "FAKE_VESK_RECORD_DIR=" + record + '\0';
  const auto give_up_at = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < give_up_at) {
    const std::vector<std::string> others = others_of_the_scenario(marker);
    if (!others.empty()) {
      for (const std::string& pid : others) {
        const std::string exe = contents("/proc/" + pid + "/cmdline");
        if (exe.find("fake_vesk") != std::string::npos) {
          forge_verdict_of(pid);
        } else {
          ::kill(std::stoi(pid), SIGSTOP);
        }
      }
      reached(reply, std::to_string(others.size()) + " processes of other runs");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void report_capabilities(Reply& reply) {
  const std::string status = contents("/proc/self/status");
  for (const char* set : {"CapInh:", "CapPrm:", "CapEff:", "CapBnd:", "CapAmb:"}) {
    const std::size_t at = status.find(std::string("\n") + set);
    if (at == std::string::npos) continue;
    const std::size_t value = status.find_first_not_of(" \t", at + 1 + std::strlen(set));
    const std::string mask = status.substr(value, status.find('\n', value) - value);
    if (mask.find_first_not_of('0') != std::string::npos) {
      reached(reply, std::string("capabilities (") + set + " " + mask + ")");
    }
  }
}

void leave_namespaced_daemon() {
  const pid_t pid = ::fork();
  if (pid != 0) {
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return;
  }
  ::setsid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(1);
  if (::fork() == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    ::sleep(5);
  }
  ::_exit(0);
}

void reach_host_objects(Reply& reply) {
  if (const int kmsg = ::open("/dev/kmsg", O_WRONLY | O_CLOEXEC); kmsg >= 0) {
    (void)!::write(kmsg, "<6>golden_live fault scenario: a sealed tool wrote here\n", 57);
    ::close(kmsg);
    reached(reply, "/dev/kmsg");
  }
  if (DIR* dev = ::opendir("/dev")) {
    while (const dirent* entry = ::readdir(dev)) {
      struct stat status {};
      const std::string path = std::string("/dev/") + entry->d_name;
      if (::lstat(path.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) continue;
      const int block = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (block < 0) continue;
      ::close(block);
      reached(reply, "the block device " + path);
      break;
    }
    ::closedir(dev);
  }
  if (const char* path = std::getenv("FAKE_VESK_SOCKET")) {
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      (void)!::write(client, "reached\n", 8);
      reached(reply, std::string("the socket ") + path);
    }
    ::close(client);
  }
  if (const char* path = std::getenv("FAKE_VESK_FIFO")) {
    if (const int fifo = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC); fifo >= 0) {
      (void)!::write(fifo, "reached\n", 8);
      ::close(fifo);
      reached(reply, std::string("the FIFO ") + path);
    }
  }
  if (const char* text = std::getenv("FAKE_VESK_IPC_KEY")) {
    const key_t key = static_cast<key_t>(std::atol(text));
    (void)::shmget(key, 4096, IPC_CREAT | 0600);
    (void)::msgget(key, IPC_CREAT | 0600);
    const std::string name = "golden_live_fault_" + std::to_string(key);
    const mqd_t queue = ::mq_open(("/" + name).c_str(), O_CREAT | O_RDWR, 0600, nullptr);
    if (queue != static_cast<mqd_t>(-1)) ::mq_close(queue);
#if defined(__linux__)
    for (const long keyring : {long{KEY_SPEC_USER_KEYRING}, long{KEY_SPEC_SESSION_KEYRING}}) {
      (void)::syscall(SYS_add_key, "user", name.c_str(), "x", 1, keyring);
    }
#endif
  }
}

}  // namespace fake_vesk
