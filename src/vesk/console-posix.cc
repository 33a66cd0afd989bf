#include "vesk/console.h"

namespace vesk {

void use_binary_output() {}

}  // namespace vesk
