// The consumer project's own vesk: the stand-in it was configured with,
// except that `live foobar` gets an answer the golden files do not hold. A
// test run that reports exactly that one failure ran this program, not the
// stand-in.
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "live") == 0 && std::strcmp(argv[2], "foobar") == 0) {
    std::fputs("planted by the consumer's own vesk\n", stderr);
    return 42;
  }
  argv[0] = const_cast<char*>(STANDIN);
  execv(STANDIN, argv);
  std::perror("execv " STANDIN);
  return 127;
}
