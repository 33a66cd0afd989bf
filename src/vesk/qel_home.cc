/*
 * Chooses the QEL home from environment values and composes the paths beneath it. Reading the
 * environment is separate from choosing, so the choice depends only on the values passed in. No
 * directory is created or checked here.
 */
#include "vesk/qel_home.h"

#include "vesk/environment.h"
#include "vesk/path_text.h"

namespace vesk {
namespace {

// An empty variable counts as unset, so the next one gets its turn.
bool usable(const std::optional<std::string>& value) { return value && !value->empty(); }

}  // namespace

HomeVariables home_variables_from_environment() {
  return HomeVariables{environment_variable("QEL_HOME"), environment_variable("HOME"),
                       environment_variable("USERPROFILE")};
}

common::Expected<std::filesystem::path> resolve_qel_home(const HomeVariables& vars) {
  if (usable(vars.qel_home)) return path_from_utf8(*vars.qel_home);
  // HOME and USERPROFILE name a parent folder: /home/u gives /home/u/.qel.
  if (usable(vars.home)) return path_from_utf8(*vars.home) / ".qel";
  if (usable(vars.userprofile)) return path_from_utf8(*vars.userprofile) / ".qel";
  return common::Failure{"cannot locate the QEL home: set QEL_HOME, HOME or USERPROFILE"};
}

std::filesystem::path QelLayout::contexts_dir() const {
  return root_ / "psyches" / "tracked" / "agents";
}

std::filesystem::path QelLayout::context_file(const AgentId& id) const {
  return contexts_dir() / id.str() / kContextFileName;
}

std::filesystem::path QelLayout::instances_dir() const { return root_ / "veskery"; }

std::filesystem::path QelLayout::instance_dir(const AgentId& id) const {
  return instances_dir() / id.str();
}

}  // namespace vesk
