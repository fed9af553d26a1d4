#include "platform/system/memory_room.h"

// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on

namespace vorn {

MemoryRoom measureMemoryRoom() {
  MemoryRoom room;
  PROCESS_MEMORY_COUNTERS counters{};
  if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
    room.residentBytes = counters.WorkingSetSize;
    room.addressBytes = counters.PagefileUsage;
  }
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status)) room.availableBytes = status.ullAvailPhys;
  // Windows's counterpart of an address-space limit: a job object's cap on
  // the memory each of its processes commits.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
  if (QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job, nullptr) &&
      (job.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) != 0) {
    room.addressLimit = job.ProcessMemoryLimit;
  }
  return room;
}

}  // namespace vorn
