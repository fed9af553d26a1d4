#include "platform/system/processor_cores.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace vorn {

int usableProcessorCores() {
#if defined(__linux__)
  // The standard library counts the machine's processors, not the ones the
  // process may use: a run pinned to two of eight cores would start eight
  // threads on two.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int allowed = CPU_COUNT(&set);
    if (allowed > 0) return allowed;
  }
#endif
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace vorn
