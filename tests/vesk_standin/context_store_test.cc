#include "vesk/context_store.h"

#include <gtest/gtest.h>

#include <fstream>

#include "sandbox/temp_directory.h"
#include "vesk/file_io.h"

namespace vesk {
namespace {

class ContextStoreTest : public testing::Test {
 protected:
  static AgentId id(const char* text) { return *AgentId::parse(text); }
  std::vector<std::string> files_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  golden_live::TempDirectory home_ = golden_live::temp_directory_or_fail();
  ContextStore store_{QelLayout(home_.path() / ".qel")};
};

// Saving then loading gives the bytes back; a new save replaces the old without leftovers.
TEST_F(ContextStoreTest, SaveLoadAndReplace) {
  const std::string binary("a\0b\r\n\xff", 6);
  ASSERT_TRUE(store_.save(id("a"), binary).ok());
  EXPECT_EQ(store_.load(id("a")).value(), binary);
  ASSERT_TRUE(store_.save(id("a"), "second").ok());
  EXPECT_EQ(store_.load(id("a")).value(), "second");
  EXPECT_EQ(files_in(store_.layout().context_file(id("a")).parent_path()),
            std::vector<std::string>{"live_context.md"});
}

// Nothing saved is an empty answer, not a failure, even when the QEL home does not exist.
TEST_F(ContextStoreTest, MissingContextIsNone) {
  const auto loaded = store_.load(id("ghost"));
  ASSERT_TRUE(loaded.ok());
  EXPECT_FALSE(loaded->has_value());
  EXPECT_FALSE(store_.has(id("ghost")));
  EXPECT_TRUE(store_.list().value().empty());
}

// Clearing removes the file and its folder and reports whether anything was there.
TEST_F(ContextStoreTest, ClearReportsWhetherSomethingWasRemoved) {
  ASSERT_TRUE(store_.save(id("a"), "x").ok());
  EXPECT_TRUE(store_.clear(id("a")).value());
  EXPECT_FALSE(std::filesystem::exists(store_.layout().context_file(id("a")).parent_path()));
  EXPECT_FALSE(store_.clear(id("a")).value());
}

// Listing returns plain ids with a context file, sorted; other folders are skipped.
TEST_F(ContextStoreTest, ListsOnlyAgentsWithContext) {
  ASSERT_TRUE(store_.save(id("zed"), "z").ok());
  ASSERT_TRUE(store_.save(id("amy"), "a").ok());
  std::filesystem::create_directories(store_.layout().contexts_dir() / "empty");
  std::filesystem::create_directories(store_.layout().contexts_dir() / "not plain");
  std::ofstream(store_.layout().contexts_dir() / "not plain" / kContextFileName) << "x";
  std::vector<std::string> listed;
  for (const auto& agent : store_.list().value()) listed.push_back(agent.str());
  EXPECT_EQ(listed, (std::vector<std::string>{"amy", "zed"}));
}

// A folder where the file should be cannot be read as context: a failure naming the path.
TEST_F(ContextStoreTest, UnreadableContextIsAFailure) {
  std::filesystem::create_directories(store_.layout().context_file(id("a")));
  EXPECT_FALSE(store_.has(id("a")));
  const auto saved = store_.save(id("a"), "x");
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.error().find("live_context.md"), std::string::npos) << saved.error();
}

}  // namespace
}  // namespace vesk
