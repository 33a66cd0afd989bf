// Entry point of the stand-in vesk tool on POSIX: the arguments are taken as
// the bytes they are.
#include <string>
#include <vector>

#include "vesk/tool_main.h"

int main(int argc, char** argv) {
  return vesk::tool_main(std::vector<std::string>(argv + 1, argv + argc));
}
