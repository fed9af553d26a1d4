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
  // Setting either also stops glibc from moving both; the trim threshold
  // would then stay at its 128 KiB default, below what one sampling step
  // frees, and the heap's top would be given back and faulted in again at
  // every step.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 2 * 1024 * 1024);
#endif
}

std::vector<std::string> processArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace vorn
