// golden_live: the golden cases of `vesk live`, handed to the harness.
#include "harness/main_entry.h"
#include "harness/registry.h"

int main(int argc, char** argv) {
  return golden_live::harness::harness_main(argc, argv, golden_live::harness::registered_cases());
}
