#include "platform/system/process.h"

#include <malloc.h>

#include <csignal>

#include "platform/system/memory_room.h"

namespace vorn {

void prepareProcess() {
  std::signal(SIGPIPE, SIG_IGN);
  // Under an address-space limit (ulimit -v), the malloc arena glibc gives
  // each new thread (64 MB of address space reserved apiece) would take the
  // room the engine's models need; with one shared arena the threads only
  // wait on each other's allocations now and then.
  if (measureMemoryRoom().addressLimit) mallopt(M_ARENA_MAX, 1);
}

void mapLargeAllocationsApart() {
#if defined(__GLIBC__)
  // Setting the threshold also stops glibc from moving it.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

std::vector<std::string> processArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace vorn
