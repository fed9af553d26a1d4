#include "platform/system/processor_cores.h"

#include <algorithm>
#include <bit>
#include <thread>

#include <windows.h>

namespace vorn {

int usableProcessorCores() {
  // The process's affinity covers one processor group (64 processors) at
  // most; a process that spans several reports an empty mask here and
  // falls back to the machine's count.
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return std::popcount(static_cast<unsigned long long>(process));
  }
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace vorn
