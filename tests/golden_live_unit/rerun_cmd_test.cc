// rerun.cmd, the script a kept sandbox holds for cmd.exe: what cmd reads of
// each line, and, on Windows, the run it makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "process/command.h"
#include "sandbox/rerun_script.h"
#include "system/environment.h"
#include "system/paths.h"
#include "unit_support/scratch.h"

namespace golden_live {
namespace {

// Outside cmd's quotes its operators are escaped; inside, they are its
// text; % is doubled everywhere, since a batch file expands it in quotes too.
TEST(RerunCmdScript, EscapesWhatCmdWouldRead) {
  const struct {
    std::string line, escaped;
  } rows[] = {
      {"a&b|c", "a^&b^|c"},
      {"<in >out", "^<in ^>out"},
      {"(x)^", "^(x^)^^"},
      {"\"a&b (c)\"", "\"a&b (c)\""},
      {"50% %PATH%", "50%% %%PATH%%"},
      {"\"50%\"", "\"50%%\""},
      // A backslash does not escape a quote for cmd: the second closes.
      {"\"x\\\"&\"", "\"x\\\"^&\""},
      {"!x!", "!x!"},
  };
  for (const auto& row : rows) EXPECT_EQ(cmd_escaped(row.line), row.escaped) << row.line;
}

// A word cmd cannot pass on (a line break would end the command there) is
// named, and the script runs nothing.
TEST(RerunCmdScript, RefusesWhatCmdCannotPass) {
  ProcessSetup setup;
  setup.program = "C:\\tools\\vesk.exe";
  for (const auto& [arguments, environment] :
       {std::pair<std::vector<std::string>, std::vector<std::pair<std::string, std::string>>>{
            {"live", "two\nlines"}, {}},
        {{"live"}, {{"NAME", "two\r\nlines"}}},
        {{"live"}, {{"A=B", "x"}}}}) {
    setup.arguments = arguments;
    setup.environment_overrides = environment;
    const std::string script = rerun_cmd_script(setup, "some_case");
    EXPECT_NE(script.find("rem cannot be run from cmd: "), std::string::npos) << script;
    EXPECT_TRUE(script.ends_with("exit /b 125\r\n")) << script;
    EXPECT_EQ(script.find("vesk.exe"), std::string::npos) << script;
  }
}

#ifdef _WIN32
// cmd.exe running the script gives the program every word, the variable
// and the working directory as the case had them, whatever cmd would
// otherwise make of their quotes, operators and percent signs. (ASCII
// only: wine's cmd reads a batch file in the OEM code page whatever chcp
// says, so it cannot show what Windows's makes of UTF-8 there.)
TEST(RerunCmdScript, RunsTheProgramAsTheCaseDid) {
  const TempDirectory scratch = temp_directory_or_fail();
  const std::filesystem::path where = scratch.path() / "it's & 100% (here)";
  std::filesystem::create_directory(where);
  const std::vector<std::string> words = {"a b",    "a&b|c", "\"quoted\" & <x>", "50%",
                                          "%PATH%", "!x!^",  "tail\\",           "\\\"&\\\""};
  const std::string comspec = read_environment_variable("ComSpec").value;
  ASSERT_FALSE(comspec.empty()) << "no ComSpec: cannot find cmd.exe";

  const auto run_script = [&](const ProcessSetup& setup, const char* name) {
    const std::filesystem::path script = scratch.path() / name;
    std::ofstream(script, std::ios::binary) << rerun_cmd_script(setup, "some_case");
    const auto run = Command(comspec).args({"/d", "/c", path_to_utf8(script)}).run();
    EXPECT_TRUE(run) << run.error();
    if (!run) return std::string();
    EXPECT_EQ(run->exit_code, 0) << name << ": " << std::string_view(run->stderr_bytes);
    return std::string(run->stdout_bytes);
  };
  ProcessSetup setup;
  setup.program = unit::child_program();
  setup.arguments = {"args"};
  setup.arguments.insert(setup.arguments.end(), words.begin(), words.end());
  std::string expected;
  for (const std::string& word : words) expected += word + '\0';
  EXPECT_EQ(run_script(setup, "args.cmd"), expected);

  setup.arguments = {"readenv", "GOLDEN_RERUN_PROBE"};
  setup.environment_overrides = {{"GOLDEN_RERUN_PROBE", "x&y \"%z%\" !w!"}};
  setup.working_directory = where;
  EXPECT_EQ(run_script(setup, "env.cmd"), "GOLDEN_RERUN_PROBE set [x&y \"%z%\" !w!]\n");
  setup.arguments = {"cwd"};
  EXPECT_EQ(run_script(setup, "cwd.cmd"), path_to_utf8(where));
}
#endif

}  // namespace
}  // namespace golden_live
