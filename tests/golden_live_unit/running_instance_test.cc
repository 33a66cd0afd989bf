// The running-instance record on disk: the `ready` marker is written before
// `info.json`. A file system stamps two quick writes alike, so the order is
// shown by making one of the two writes fail.
#include <gtest/gtest.h>

#include <filesystem>

#include "check/failure.h"
#include "fixtures/agent_registry.h"
#include "unit_support/scratch.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;

// The record itself cannot be written: the marker is already there.
TEST(RunningInstance, ReadyIsWrittenBeforeInfo) {
  const TempDirectory scratch = temp_directory_or_fail();
  const fs::path record = scratch.path() / ".qel" / "veskery" / "doyle";
  fs::create_directories(record / "info.json");

  EXPECT_THROW(write_running_instance(scratch.path() / ".qel", "doyle"), Failure);
  EXPECT_TRUE(fs::is_regular_file(record / "ready")) << "info.json was attempted first";
  EXPECT_EQ(fs::file_size(record / "ready"), 0u);
}

// The marker cannot be written: the record is never started.
TEST(RunningInstance, NoInfoWithoutReady) {
  const TempDirectory scratch = temp_directory_or_fail();
  const fs::path record = scratch.path() / ".qel" / "veskery" / "doyle";
  fs::create_directories(record / "ready");

  EXPECT_THROW(write_running_instance(scratch.path() / ".qel", "doyle"), Failure);
  EXPECT_FALSE(fs::exists(record / "info.json")) << "info.json written before ready";
}

}  // namespace
}  // namespace golden_live
