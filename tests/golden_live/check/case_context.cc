#include "check/case_context.h"

namespace golden_live {
namespace {

// One case runs on a thread at a time, so the current case is a property of
// the thread; nothing here is shared between threads.
thread_local CaseContext* current = nullptr;

}  // namespace

CaseContext& current_case() {
  if (current != nullptr) return *current;
  static const SuiteSettings defaults;
  thread_local CaseContext outside_any_case(defaults, "");
  return outside_any_case;
}

CurrentCaseScope::CurrentCaseScope(CaseContext& context) : previous_(current) {
  current = &context;
}

CurrentCaseScope::~CurrentCaseScope() { current = previous_; }

}  // namespace golden_live
