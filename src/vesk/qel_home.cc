#include "qel_home.h"

#include <cstdlib>

namespace vesk {
namespace {

std::optional<std::string> read_variable(const char* name) {
  // std::getenv only reads; the tool never changes its own environment.
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool usable(const std::optional<std::string>& value) { return value && !value->empty(); }

}  // namespace

HomeVariables home_variables_from_environment() {
  return HomeVariables{read_variable("QEL_HOME"), read_variable("HOME"),
                       read_variable("USERPROFILE")};
}

common::Expected<std::filesystem::path> resolve_qel_home(const HomeVariables& vars) {
  if (usable(vars.qel_home)) return std::filesystem::path(*vars.qel_home);
  if (usable(vars.home)) return std::filesystem::path(*vars.home) / ".qel";
  if (usable(vars.userprofile)) return std::filesystem::path(*vars.userprofile) / ".qel";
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
