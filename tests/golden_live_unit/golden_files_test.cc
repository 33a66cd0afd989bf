#include "golden/golden_files.h"

#include <gtest/gtest.h>

#include <string>

#include "check/failure.h"

namespace golden_live {
namespace {

// No golden file has this name; the tests only look at how its absence fails.
constexpr const char* kMissingName = "no_such_golden_for_unit_tests";

std::string failure_of(void (*read)()) {
  try {
    read();
  } catch (const Failure& failure) {
    return failure.message();
  }
  return "<no failure>";
}

// The golden directory is the build-time project root joined with tests/golden/live.
TEST(GoldenDirectory, IsUnderTheProjectRoot) {
  EXPECT_EQ(golden_directory().generic_string(),
            std::string(GOLDEN_LIVE_PROJECT_ROOT) + "/tests/golden/live");
}

// A missing .exitcode file fails with the full path that was tried and the OS error.
TEST(GoldenExitCode, MissingFileNamesTheFullPath) {
  const std::string message = failure_of([] { golden_exit_code(kMissingName); });
  const std::string prefix = std::string("Failed to read ") + GOLDEN_LIVE_PROJECT_ROOT +
                             "/tests/golden/live/" + kMissingName + ".exitcode: ";
  EXPECT_EQ(message.substr(0, prefix.size()), prefix) << message;
  EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
}

// A missing .stdout file fails the same way, naming its own path.
TEST(GoldenStdout, MissingFileNamesTheFullPath) {
  const std::string message = failure_of([] { golden_stdout(kMissingName); });
  const std::string prefix = std::string("Failed to read ") + GOLDEN_LIVE_PROJECT_ROOT +
                             "/tests/golden/live/" + kMissingName + ".stdout: ";
  EXPECT_EQ(message.substr(0, prefix.size()), prefix) << message;
  EXPECT_GT(message.size(), prefix.size()) << "the OS error is missing: " << message;
}

}  // namespace
}  // namespace golden_live
