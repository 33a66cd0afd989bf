#pragma once

// POSIX only: the frame of the scenarios that need sealed runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "suite_run.h"

namespace golden_live_faults {

// A suite run with a HOME of its own beside the scenario's TMPDIR; the fake
// records nothing (its records would be writes outside the sandbox).
inline SuiteRunSetup sealed_setup(const ScenarioFolders& folders, std::string fault) {
  SuiteRunSetup setup;
  setup.seal = "require";
  setup.fault = std::move(fault);
  setup.environment = {{"HOME", (folders.root() / "home").string()}, {"FAKE_VESK_NO_RECORD", "1"}};
  return setup;
}

// The scenarios need sealed runs; where the system refuses them the suite
// says why, and the scenario is skipped with that reason.
class SealedScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folders_.root() / "home");
    SuiteRunSetup probe = sealed_setup(folders_, "");
    probe.arguments = {"--exact", "no_case_has_this_name"};
    const SuiteRun run = run_suite(probe, folders_);
    if (run.exit_code != 2) return;
    // The mutation check sets this where the unmutated suite seals: a
    // change that breaks sealing fails here rather than going unseen.
    if (std::getenv("GOLDEN_LIVE_SEALING_EXPECTED") != nullptr) {
      FAIL() << "sealing is not available, though it is expected: " << run.stderr_bytes;
    }
    GTEST_SKIP() << "sealing is not available here: " << run.stderr_bytes;
  }

  ScenarioFolders folders_;
};

}  // namespace golden_live_faults
