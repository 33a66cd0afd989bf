// Each row of scripts/mutants.json: a file of the project, a text found in
// it exactly once, a different replacement, the fault it models, and for an
// equivalent mutant the reason. A row whose text has gone (the code moved
// on) or become ambiguous fails here instead of being skipped in silence by
// `make mutants`.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "test_support/file_contents.h"

namespace {

namespace fs = std::filesystem;

using test_support::file_contents;

std::size_t occurrences(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

const nlohmann::json& table() {
  static const nlohmann::json rows = nlohmann::json::parse(
      file_contents(fs::path(PROJECT_SOURCE_ROOT) / "scripts" / "mutants.json"));
  return rows;
}

TEST(MutantTable, EveryRowIsComplete) {
  ASSERT_TRUE(table().is_array());
  ASSERT_FALSE(table().empty());
  std::set<std::string> ids;
  for (const nlohmann::json& row : table()) {
    const std::string id = row.value("id", "");
    SCOPED_TRACE(id);
    EXPECT_FALSE(id.empty());
    EXPECT_TRUE(ids.insert(id).second) << "id used twice";
    for (const char* key : {"file", "find", "replace", "fault"}) {
      EXPECT_TRUE(row.contains(key) && row[key].is_string()) << "no " << key;
    }
    EXPECT_FALSE(row.value("find", "").empty());
    EXPECT_FALSE(row.value("fault", "").empty());
    EXPECT_NE(row.value("find", ""), row.value("replace", "")) << "changes nothing";
    if (row.contains("equivalent")) {
      EXPECT_FALSE(row.value("equivalent", "").empty()) << "an equivalent mutant needs its reason";
    }
  }
}

TEST(MutantTable, EveryTextStandsOnceInItsFile) {
  for (const nlohmann::json& row : table()) {
    const std::string file = row.value("file", "");
    SCOPED_TRACE(row.value("id", "") + " in " + file);
    const fs::path path = fs::path(PROJECT_SOURCE_ROOT) / file;
    ASSERT_TRUE(fs::is_regular_file(path)) << "no such file";
    EXPECT_EQ(occurrences(file_contents(path), row.value("find", "")), 1u)
        << "the mutant's text must stand exactly once; update scripts/mutants.json";
  }
}

}  // namespace
