#include "sandbox/rerun_script.h"

#include "system/paths.h"

namespace golden_live {
namespace {

// A name that `export NAME=...` accepts.
bool is_shell_name(std::string_view name) {
  if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
  for (const char c : name) {
    const bool word =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!word) return false;
  }
  return true;
}

}  // namespace

std::string shell_quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string rerun_script(const ProcessSetup& setup, std::string_view case_name) {
  std::string script = "#!/bin/sh\n";
  script +=
      "# The run of the tool by case " + std::string(case_name) + ", as golden_live ran it:\n";
  script += "# its working directory, the variables the case set (the rest of the\n";
  script += "# environment is this shell's, as the tool's was golden_live's), the\n";
  script += "# program and its arguments, and empty standard input. Run: sh rerun.sh\n";
  if (setup.working_directory) {
    script += "cd " + shell_quoted(path_to_utf8(*setup.working_directory)) + " || exit 125\n";
  }
  for (const auto& [name, value] : setup.environment_overrides) {
    if (is_shell_name(name)) {
      script += "export " + name + "=" + shell_quoted(value) + "\n";
    } else {
      script += "# not settable from sh: " + shell_quoted(name + "=" + value) + "\n";
    }
  }
  script += "exec " + shell_quoted(setup.program);
  for (const std::string& argument : setup.arguments) script += " " + shell_quoted(argument);
  return script + " </dev/null\n";
}

}  // namespace golden_live
