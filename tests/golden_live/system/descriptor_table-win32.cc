/*
 * Does nothing here, so shared code can call it without a platform check.
 */
#include "system/descriptor_table.h"

namespace golden_live {

void reserve_descriptor_table(std::size_t) {}

}  // namespace golden_live
