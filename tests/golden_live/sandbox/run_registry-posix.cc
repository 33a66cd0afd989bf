// The registry on POSIX: a folder `.golden_live-runs-<uid>` beside the
// sandboxes, made by this user with mode 0700, holding one empty file per
// run named by its owner's process id. A folder of that name that is not
// this user's own, or that others may write, is never trusted.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sandbox/run_registry.h"
#include "system/process_alive.h"
#include "system/unique_fd.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;

// The owner an entry names; 0 for any other name.
int owner_of_entry(std::string_view name) {
  int owner = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), owner);
  return error == std::errc() && end == name.data() + name.size() && owner > 0 ? owner : 0;
}

// The registry folder, opened once it is known to be this user's alone;
// `made` says whether this call made it.
UniqueFd open_registry(const fs::path& folder, bool& made) {
  made = ::mkdir(folder.c_str(), 0700) == 0;
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  if (!fd || ::fstat(fd.get(), &status) != 0 || status.st_uid != ::getuid() ||
      (status.st_mode & 077) != 0) {
    return {};
  }
  return fd;
}

// The owners of the registry's entries whose runs no longer run.
std::vector<std::string> dead_entries(int registry) {
  std::vector<std::string> dead;
  DIR* listing = ::fdopendir(::dup(registry));
  if (listing == nullptr) return dead;
  while (const dirent* entry = ::readdir(listing)) {
    const int owner = owner_of_entry(entry->d_name);
    if (owner > 0 && !process_alive(owner)) dead.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  return dead;
}

}  // namespace

RunRegistration& RunRegistration::operator=(RunRegistration&& other) noexcept {
  if (this != &other) {
    end();
    entry_ = std::exchange(other.entry_, {});
  }
  return *this;
}

void RunRegistration::end() noexcept {
  if (!entry_.empty()) ::unlink(entry_.c_str());
  entry_.clear();
}

SweptStart sweep_and_register(const fs::path& parent, int owner) {
  const fs::path folder = parent / (".golden_live-runs-" + std::to_string(::getuid()));
  bool made = false;
  const UniqueFd registry = open_registry(folder, made);
  SweptStart start;
  if (!registry) {
    start.sweep = remove_abandoned_sandboxes(parent);
    return start;
  }
  const std::vector<std::string> dead = dead_entries(registry.get());
  if (made || !dead.empty()) start.sweep = remove_abandoned_sandboxes(parent);
  if (start.sweep.first_left.empty()) {
    for (const std::string& name : dead) ::unlinkat(registry.get(), name.c_str(), 0);
  }
  const std::string name = std::to_string(owner);
  const UniqueFd entry(
      ::openat(registry.get(), name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (entry) start.registration = RunRegistration(folder / name);
  return start;
}

}  // namespace golden_live
