#include "vesk/process_alive.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace vesk {
namespace {

// This process lives; ids that cannot name a process never do, and nothing is signalled.
TEST(ProcessAlive, TellsLivingFromImpossiblePids) {
  EXPECT_TRUE(process_alive(::getpid()));
  for (std::int64_t pid :
       {std::int64_t{0}, std::int64_t{-1}, std::int64_t{2147483647}, std::int64_t{1} << 40}) {
    SCOPED_TRACE(pid);
    EXPECT_FALSE(process_alive(pid));
  }
}

}  // namespace
}  // namespace vesk
