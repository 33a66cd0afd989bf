/*
 * Switches stdout and stderr to binary mode through their C runtime descriptors.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "vesk/console.h"

namespace vesk {

void use_binary_output() {
  (void)_setmode(_fileno(stdout), _O_BINARY);
  (void)_setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace vesk
