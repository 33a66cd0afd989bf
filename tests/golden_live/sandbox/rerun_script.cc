/*
 * Turns the setup of a tool run into the text of a script that repeats it, once for POSIX sh and
 * once for cmd.exe. Both builders append the working directory, then the variables, then the
 * command line, so the tool starts with the first two in place. Values from the setup go through
 * shell_quoted or cmd_escaped on the way. A variable sh cannot export becomes a comment and the
 * run goes on, while the cmd script gathers its reasons and exits with 125 instead.
 */
#include "sandbox/rerun_script.h"

#include <vector>

#include "system/paths.h"
#include "text/windows_quoting.h"

namespace golden_live {
namespace {

// A name that `export NAME=...` accepts.
bool is_shell_name(std::string_view name) {
  // A digit may not come first: `9A` is refused, `A9` and `_9` pass.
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
      // Closes the quoted part, adds an escaped quote and opens a new part: `it's` becomes
      // `'it'\''s'`.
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
    // Without the exit, a failed cd would let the tool run in whatever directory the shell was in.
    script += "cd " + shell_quoted(path_to_utf8(*setup.working_directory)) + " || exit 125\n";
  }
  for (const auto& [name, value] : setup.environment_overrides) {
    if (is_shell_name(name)) {
      script += "export " + name + "=" + shell_quoted(value) + "\n";
    } else {
      script += "# not settable from sh: " + shell_quoted(name + "=" + value) + "\n";
    }
  }
  // exec replaces the shell, so the script's exit status is the tool's own.
  script += "exec " + shell_quoted(setup.program);
  for (const std::string& argument : setup.arguments) script += " " + shell_quoted(argument);
  return script + " </dev/null\n";
}

std::string cmd_escaped(std::string_view line) {
  std::string out;
  bool quoted = false;
  for (const char c : line) {
    // Outside quotes & needs a caret, inside it would keep one as text: `a&"b&c"%` becomes
    // `a^&"b&c"%%`.
    if (c == '"') quoted = !quoted;
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (!quoted && std::string_view("^&|<>()").find(c) != std::string_view::npos) out += '^';
    out += c;
  }
  return out;
}

std::string rerun_cmd_script(const ProcessSetup& setup, std::string_view case_name) {
  std::string script = "@echo off\r\n";
  script +=
      "rem The run of the tool by case " + cmd_escaped(case_name) + ", as golden_live ran it:\r\n";
  script += "rem its working directory, the variables the case set (the rest of the\r\n";
  script += "rem environment is this console's, as the tool's was golden_live's), the\r\n";
  script += "rem program and its arguments, and input from NUL. Run: rerun.cmd\r\n";
  // Paths and words are UTF-8; the code page is this console's from here on.
  script += "setlocal DisableDelayedExpansion\r\nchcp 65001 >nul\r\n";
  std::vector<std::string> refused;
  const auto one_line = [](std::string_view text) {
    return text.find_first_of("\r\n") == std::string_view::npos;
  };
  if (setup.working_directory) {
    // `(call )` clears an error level left by the console's last command;
    // wine's cmd takes a cd that worked for one that failed after `||`.
    script += "(call )\r\ncd /d " +
              cmd_escaped("\"" + path_to_utf8(*setup.working_directory) + "\"") +
              "\r\nif errorlevel 1 exit /b 125\r\n";
  }
  for (const auto& [name, value] : setup.environment_overrides) {
    if (name.empty() || name.find('=') != std::string::npos || !one_line(name) ||
        !one_line(value)) {
      // Cut at its first line break, the name cannot push the rest of its rem line onto a line of
      // its own.
      refused.push_back("a variable (" + std::string(name.substr(0, name.find_first_of("\r\n"))) +
                        ") cmd cannot set");
      continue;
    }
    // The quotes are added before escaping, so that cmd_escaped counts them when it decides where
    // carets go.
    script += "set " + cmd_escaped("\"" + name + "=" + value + "\"") + "\r\n";
  }
  for (const std::string& argument : setup.arguments) {
    if (!one_line(argument)) refused.emplace_back("an argument with a line break in it");
  }
  for (const std::string& why : refused)
    script += "rem cannot be run from cmd: " + cmd_escaped(why) + "\r\n";
  if (!refused.empty()) return script + "exit /b 125\r\n";
  script += cmd_escaped(windows_command_line(setup.program, setup.arguments)) + " <nul\r\n";
  // Appended without cmd_escaped, which would double the percent signs and stop cmd from expanding
  // the variable.
  return script + "exit /b %errorlevel%\r\n";
}

}  // namespace golden_live
