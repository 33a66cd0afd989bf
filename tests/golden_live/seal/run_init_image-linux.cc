// The bytes of golden_live_run_init, taken in whole by the assembler: the
// build names the file (GOLDEN_LIVE_RUN_INIT_PATH) and rebuilds this when
// it changes.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "seal/run_init_image.h"
#include "system/system_error.h"

asm(".pushsection .rodata\n"
    ".balign 16\n"
    ".globl golden_live_run_init_image_start\n"
    ".hidden golden_live_run_init_image_start\n"
    "golden_live_run_init_image_start:\n"
    ".incbin \"" GOLDEN_LIVE_RUN_INIT_PATH
    "\"\n"
    ".globl golden_live_run_init_image_end\n"
    ".hidden golden_live_run_init_image_end\n"
    "golden_live_run_init_image_end:\n"
    ".popsection\n");

extern "C" const unsigned char golden_live_run_init_image_start[];
extern "C" const unsigned char golden_live_run_init_image_end[];

namespace golden_live {

std::span<const unsigned char> run_init_image() {
  return {golden_live_run_init_image_start, golden_live_run_init_image_end};
}

common::Expected<UniqueFd> run_init_file() {
  // Where the kernel tells executable files in memory apart (6.3 and
  // later), it must be asked for one; older kernels refuse the flag.
  constexpr unsigned kExecutable = 0x0010U;  // MFD_EXEC
  constexpr unsigned kFlags = MFD_CLOEXEC | MFD_ALLOW_SEALING;
  UniqueFd file(::memfd_create("golden_live_run_init", kFlags | kExecutable));
  if (!file && errno == EINVAL) file.reset(::memfd_create("golden_live_run_init", kFlags));
  if (!file) return common::Failure{os_error("memfd_create of the run's first process", errno)};
  const std::span<const unsigned char> image = run_init_image();
  for (std::size_t written = 0; written < image.size();) {
    const ssize_t n = ::write(file.get(), image.data() + written, image.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return common::Failure{os_error("write of the run's first process", errno)};
    written += static_cast<std::size_t>(n);
  }
  // Sealed: nothing, in this program or elsewhere, changes it from now on.
  if (::fcntl(file.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) !=
      0) {
    return common::Failure{os_error("sealing the run's first process", errno)};
  }
  return file;
}

}  // namespace golden_live
