// The POSIX half of suite_run.h: the processes a run left, found by the
// marker in their environment, and runs as another user.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <variant>

#include "marked_processes.h"
#include "suite_run.h"

namespace golden_live_faults {

namespace fs = std::filesystem;

// Scans for marked processes every 20 ms for up to a second, which gives those still exiting time
// to go, and returns at once when none is found. Only what the last scan saw is listed.
std::vector<std::string> ScenarioFolders::processes_left() const {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  std::vector<int> marked = processes_marked_with(marker());
  while (!marked.empty() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    marked = processes_marked_with(marker());
  }
  std::vector<std::string> left;
  for (const int pid : marked) {
    // The kernel separates the arguments here with NUL bytes. A process that has gone by now reads
    // as empty and is still listed by its pid.
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string command(std::istreambuf_iterator<char>(in), {});
    std::replace(command.begin(), command.end(), '\0', ' ');
    left.push_back(std::to_string(pid) + " " + command);
  }
  return left;
}

namespace {

// Why other users may not use `file` as `access` (S_IXOTH, S_IROTH) asks,
// or empty; judged by the permission bits alone.
std::string closed_to_others(const fs::path& file, mode_t access) {
  const auto mode_of = [](const fs::path& path) {
    // A failed stat counts as mode 0, so a missing file is reported as closed too.
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode : mode_t{0};
  };
  if ((mode_of(file) & access) != access) return file.string() + " is closed to other users";
  // Reaching a file takes search permission on each folder above it: for /a/b/c this checks /a/b,
  // then /a, and stops at the root.
  for (fs::path at = file.parent_path(); at != at.root_path(); at = at.parent_path()) {
    if ((mode_of(at) & S_IXOTH) == 0) return at.string() + " is closed to other users";
  }
  return {};
}

}  // namespace

// Returns the launcher words to put before golden_live, or the reason why the run can't be made,
// so callers must check which alternative they hold. On success the scenario folders belong to the
// new user.
std::variant<std::vector<std::string>, std::string> as_nobody(const ScenarioFolders& folders,
                                                              const std::string& shell_first,
                                                              bool own_user) {
  if (::geteuid() != 0) return std::string("not root, so privileges cannot be dropped");
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return std::string("no user 'nobody' to run the suite as");
  uid_t uid = nobody->pw_uid;
  gid_t gid = nobody->pw_gid;
  if (own_user) {
    // Process 12345 starts at 60345, and the loop then steps past ids that already have an
    // account. The group gets the same number.
    uid = static_cast<uid_t>(60000 + ::getpid() % 4000);
    while (::getpwuid(uid) != nullptr) ++uid;
    gid = static_cast<gid_t>(uid);
  }
  const fs::path setpriv = "/usr/bin/setpriv";
  if (!fs::exists(setpriv)) return setpriv.string() + " (util-linux) is missing";
  const std::pair<fs::path, mode_t> needed[] = {
      {GOLDEN_LIVE_BINARY, S_IXOTH},
      {FAKE_VESK_BINARY, S_IXOTH},
      {fs::path(FAULTS_GOLDEN_DIR) / "list_empty.exitcode", S_IROTH}};
  for (const auto& [file, access] : needed) {
    if (std::string why = closed_to_others(file, access); !why.empty()) {
      return "'nobody' could not run the suite: " + why;
    }
  }
  // The suite writes here without root's rights, so it must own these folders. The checks above
  // come first so that their refusals leave ownership untouched.
  for (const fs::path& folder : {folders.root(), folders.tmp(), folders.record(), folders.outside(),
                                 folders.cwd(), folders.state()}) {
    if (::chown(folder.c_str(), uid, gid) != 0) {
      return "chown " + folder.string() + ": " + std::strerror(errno);
    }
  }
  // Without --clear-groups the process would have to say what becomes of root's supplementary
  // groups, which a change of gid alone does not drop.
  std::vector<std::string> launcher = {setpriv.string(), "--reuid=" + std::to_string(uid),
                                       "--regid=" + std::to_string(gid), "--clear-groups"};
  if (!shell_first.empty()) {
    // bash runs `shell_first` as root, then becomes setpriv, which becomes
    // golden_live ("$0" "$@").
    std::string script = shell_first + "; exec";
    // With "umask 077" as the first command the script reads: umask 077; exec '/usr/bin/setpriv'
    // '--reuid=60345' and so on. The semicolon lets exec follow even when that command fails.
    for (const std::string& word : launcher) script += " '" + word + "'";
    script += " \"$0\" \"$@\"";
    launcher = {"/bin/bash", "-c", script};
  }
  return launcher;
}

}  // namespace golden_live_faults
