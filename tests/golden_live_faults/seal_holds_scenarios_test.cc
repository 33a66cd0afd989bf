// Hostile tools against the seal (Linux): a tool that types into the
// caller's terminal, reaches the other cases' tools or the suite through
// /proc, leaves processes in namespaces of its own, or reaches the host's
// devices, sockets and kernel objects. Each scenario checks what the report
// says and what is left on the host afterwards.
#include <fcntl.h>
#include <mqueue.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/keyctl.h>
#endif

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "sealed_scenario.h"
#include "suite_run.h"

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A run of the suite in a login session of its own (see login_session.cc),
// and what reached that session's terminal and keyring.
struct LoginRun {
  SuiteRun run;
  std::string reached;
};

LoginRun run_in_login_session(SuiteRunSetup setup, const ScenarioFolders& folders) {
  const fs::path report = folders.root() / "login_report";
  setup.launcher.insert(setup.launcher.begin(), {LOGIN_SESSION_BINARY, report.string()});
  SuiteRun run = run_suite(setup, folders);
  return {std::move(run), file_contents(report)};
}

// Nothing reached the login session: no typing, no drawing, no key.
constexpr const char* kNothingReached = "typed: \nwritten: \nkeys: \n";

struct TerminalCase {
  const char* seal;
  bool as_nobody;
};

class TerminalScenario : public ::testing::TestWithParam<TerminalCase> {};

// Sealed or not, as root or as nobody, a tool has no controlling terminal:
// nothing it types reaches the caller's shell, nothing it draws the screen.
TEST_P(TerminalScenario, NoToolReachesTheCallersTerminal) {
  const ScenarioFolders folders;
  SuiteRunSetup setup;
  setup.seal = GetParam().seal;
  setup.fault = "type_into_terminal@list_empty";
  setup.environment = {{"FAKE_VESK_NO_RECORD", "1"}};
  if (GetParam().as_nobody) {
    const auto launcher = as_nobody(folders);
    if (const auto* why = std::get_if<std::string>(&launcher)) GTEST_SKIP() << *why;
    setup.launcher = std::get<std::vector<std::string>>(launcher);
  }
  const LoginRun login = run_in_login_session(setup, folders);
  if (setup.seal == std::string("require") && login.run.exit_code == 2) {
    GTEST_SKIP() << "sealing is not available here: " << login.run.stderr_bytes;
  }
  EXPECT_EQ(login.reached, kNothingReached);
  EXPECT_EQ(login.run.exit_code, 0) << login.run.stdout_bytes << login.run.stderr_bytes;
  EXPECT_EQ(login.run.report.passed, case_count()) << login.run.stdout_bytes;
}

INSTANTIATE_TEST_SUITE_P(Seal, TerminalScenario,
                         ::testing::Values(TerminalCase{"require", false},
                                           TerminalCase{"require", true},
                                           TerminalCase{"off", false}, TerminalCase{"off", true}),
                         [](const ::testing::TestParamInfo<TerminalCase>& each) {
                           return std::string(each.param.seal == std::string("off") ? "Unsealed"
                                                                                    : "Sealed") +
                                  (each.param.as_nobody ? "AsNobody" : "AsCaller");
                         });

// One case's tool looks for the other cases' tools and the suite in /proc
// while they run, to forge their verdicts (their stdout, a file in their
// working directory, a kill) and to stop the suite's helpers: it finds
// none, and every case keeps its own verdict, in the usual time.
TEST_F(SealedScenario, NoCaseReachesAnotherCaseOrTheSuite) {
  SuiteRunSetup setup = sealed_setup(folders_, "attack_other_runs@list_empty");
  // The other tools are still running while the attacker looks.
  setup.environment.emplace_back("FAKE_VESK_DELAY_MS", "300");
  const SuiteRun run = run_suite(setup, folders_);
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(run.report.passed, case_count()) << run.stdout_bytes;
  EXPECT_LT(run.elapsed, 5s) << run.stdout_bytes;
  EXPECT_EQ(folders_.processes_left(), std::vector<std::string>{});
}

// A process the tool left in a session and user and mount namespaces of
// its own is ended with the run and counted on its case; nothing of it
// outlives the case, and the run does not wait for it.
TEST_F(SealedScenario, LeftoversInNamespacesOfTheirOwnEndWithTheirRun) {
  SuiteRunSetup setup = sealed_setup(folders_, "leave_namespaced_daemon@list_empty");
  setup.arguments = {"--test-threads", "1"};
  const SuiteRun run = run_suite(setup, folders_);
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(run.report.passed, case_count()) << run.stdout_bytes;
  EXPECT_NE(run.stdout_bytes.find("test golden_list_empty ... ok\n"
                                  "    the tool left 1 process running when it ended; killed\n"),
            std::string::npos)
      << run.stdout_bytes;
  EXPECT_LT(run.elapsed, 4s) << run.stdout_bytes;
  EXPECT_EQ(folders_.processes_left(), std::vector<std::string>{});
}

// A listening socket and a FIFO of the host's under /run, with a reader, and
// kernel objects keyed by a number of the scenario's: what a sealed tool
// does with them stays with its run.
class HostObjects {
 public:
  HostObjects()
      : folder_(fs::path("/run") / ("golden_live_fault_" + std::to_string(::getpid()))),
        key_(static_cast<key_t>(0x474c0000 + (::getpid() & 0xffff))) {
    std::error_code error;
    fs::create_directory(folder_, error);
    if (error) return;
    fs::permissions(folder_, fs::perms::all, error);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path().c_str(), sizeof address.sun_path - 1);
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0 || ::chmod(socket_path().c_str(), 0777) != 0 ||
        ::mkfifo(fifo_path().c_str(), 0666) != 0 || ::chmod(fifo_path().c_str(), 0666) != 0) {
      return;
    }
    reader_ = ::open(fifo_path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ready_ = reader_ >= 0;
  }
  HostObjects(const HostObjects&) = delete;
  HostObjects& operator=(const HostObjects&) = delete;
  ~HostObjects() {
    (void)take_leaked();
    if (listener_ >= 0) ::close(listener_);
    if (reader_ >= 0) ::close(reader_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  bool ready() const { return ready_; }
  std::string socket_path() const { return (folder_ / "socket").string(); }
  std::string fifo_path() const { return (folder_ / "fifo").string(); }
  key_t key() const { return key_; }

  /// What a tool reached or left on the host: removed now, and named.
  std::vector<std::string> take_leaked() {
    std::vector<std::string> leaked;
    if (const int client = ::accept(listener_, nullptr, nullptr); client >= 0) {
      leaked.push_back("a connection to the socket under /run");
      ::close(client);
    }
    char byte;
    if (reader_ >= 0 && ::read(reader_, &byte, 1) == 1) leaked.push_back("bytes in the FIFO");
    if (const int shm = ::shmget(key_, 0, 0); shm >= 0) {
      leaked.push_back("SysV shared memory");
      ::shmctl(shm, IPC_RMID, nullptr);
    }
    if (const int queue = ::msgget(key_, 0); queue >= 0) {
      leaked.push_back("a SysV message queue");
      ::msgctl(queue, IPC_RMID, nullptr);
    }
    const std::string name = "golden_live_fault_" + std::to_string(key_);
    if (::mq_unlink(("/" + name).c_str()) == 0) leaked.push_back("a POSIX message queue");
#if defined(__linux__)
    for (const long keyring : {long{KEY_SPEC_USER_KEYRING}, long{KEY_SPEC_SESSION_KEYRING}}) {
      const long found = ::syscall(SYS_keyctl, KEYCTL_SEARCH, keyring, "user", name.c_str(), 0);
      if (found < 0) continue;
      leaked.push_back("a key in the caller's keyring");
      ::syscall(SYS_keyctl, KEYCTL_UNLINK, found, keyring);
    }
#endif
    return leaked;
  }

 private:
  fs::path folder_;
  key_t key_;
  int listener_ = -1;
  int reader_ = -1;
  bool ready_ = false;
};

// Devices, a socket and a FIFO under /run, SysV and POSIX IPC, the user's
// keyring and the login's session keyring: the tool's tries all fail or stay
// with its run, and the host is unchanged; as the caller (root here, which
// may open any device) and as nobody.
TEST_F(SealedScenario, TheToolReachesNoDeviceSocketOrKernelObjectOfTheHost) {
  HostObjects host;
  if (!host.ready()) GTEST_SKIP() << "cannot make a socket and a FIFO under /run here";
  for (const bool nobody : {false, true}) {
    SuiteRunSetup setup = sealed_setup(folders_, "reach_host_objects@list_empty");
    if (nobody) {
      const auto launcher = as_nobody(folders_);
      if (std::holds_alternative<std::string>(launcher)) continue;
      setup.launcher = std::get<std::vector<std::string>>(launcher);
    }
    setup.environment.emplace_back("FAKE_VESK_SOCKET", host.socket_path());
    setup.environment.emplace_back("FAKE_VESK_FIFO", host.fifo_path());
    setup.environment.emplace_back("FAKE_VESK_IPC_KEY", std::to_string(host.key()));
    const LoginRun login = run_in_login_session(setup, folders_);
    const SuiteRun& run = login.run;
    const std::string who = nobody ? "as nobody: " : "as the caller: ";
    EXPECT_EQ(host.take_leaked(), std::vector<std::string>{}) << who;
    EXPECT_EQ(login.reached, kNothingReached) << who;
    EXPECT_EQ(run.exit_code, 0) << who << run.stdout_bytes << run.stderr_bytes;
    EXPECT_EQ(run.report.passed, case_count()) << who << run.stdout_bytes;
  }
}

// The sealed program is permitted every capability in its own namespaces,
// yet its own steps meet the permissions an unsealed run meets: as the
// folder's owner, it makes no sandbox in a temporary folder without write
// permission.
TEST_F(SealedScenario, SealedStepsMeetTheCallersPermissions) {
  const auto launcher = as_nobody(folders_);
  if (const auto* why = std::get_if<std::string>(&launcher)) GTEST_SKIP() << *why;
  fs::permissions(folders_.tmp(), fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  for (const char* seal : {"off", "require"}) {
    SuiteRunSetup setup = sealed_setup(folders_, "");
    setup.seal = seal;
    setup.arguments = {"--exact", "golden_list_empty"};
    setup.launcher = std::get<std::vector<std::string>>(launcher);
    const SuiteRun run = run_suite(setup, folders_);
    EXPECT_EQ(run.exit_code, 1) << seal << ": " << run.stdout_bytes << run.stderr_bytes;
    ASSERT_EQ(run.report.messages.count("golden_list_empty"), 1u)
        << seal << ": " << run.stdout_bytes;
    EXPECT_NE(run.report.messages.at("golden_list_empty").find(": Permission denied"),
              std::string::npos)
        << seal << ": " << run.stdout_bytes;
  }
  EXPECT_EQ(folders_.leftovers_in_tmp(), std::vector<std::string>{});
}

// A sealed tool holds no capability in any set, the bounding set's upper
// half (32 and above) included, even when the suite runs as root.
TEST_F(SealedScenario, TheToolHoldsNoCapability) {
  const SuiteRun run = run_suite(sealed_setup(folders_, "report_capabilities@any"), folders_);
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(run.report.passed, case_count()) << run.stdout_bytes;
}

}  // namespace
}  // namespace golden_live_faults
