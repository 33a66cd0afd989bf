#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/expected.h"
#include "vesk/agent_id.h"

namespace vesk {

/// The environment values that decide where the QEL home lies; unset variables are none.
struct HomeVariables {
  std::optional<std::string> qel_home;     // QEL_HOME
  std::optional<std::string> home;         // HOME
  std::optional<std::string> userprofile;  // USERPROFILE
};

/// Reads QEL_HOME, HOME and USERPROFILE from this process's environment.
HomeVariables home_variables_from_environment();

/// QEL_HOME when set and non-empty, else <HOME>/.qel, else <USERPROFILE>/.qel; a failure when
/// none of them is usable. The directory need not exist: a missing home is an empty one.
common::Expected<std::filesystem::path> resolve_qel_home(const HomeVariables& vars);

/// Where the tool keeps each kind of file under one QEL home.
class QelLayout {
 public:
  explicit QelLayout(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }
  /// Folder holding one sub-folder per agent with saved context.
  std::filesystem::path contexts_dir() const;
  /// <root>/psyches/tracked/agents/<id>/live_context.md
  std::filesystem::path context_file(const AgentId& id) const;
  /// Folder holding one running-instance record per agent.
  std::filesystem::path instances_dir() const;
  /// <root>/veskery/<id>
  std::filesystem::path instance_dir(const AgentId& id) const;

 private:
  std::filesystem::path root_;
};

/// Name of the saved context file inside an agent's folder.
inline constexpr const char* kContextFileName = "live_context.md";

}  // namespace vesk
