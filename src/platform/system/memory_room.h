#ifndef VORN_PLATFORM_SYSTEM_MEMORY_ROOM_H_
#define VORN_PLATFORM_SYSTEM_MEMORY_ROOM_H_

#include <cstdint>
#include <optional>

namespace vorn {

// The process's memory now and its limits, as read from the system.
struct MemoryRoom {
  std::uint64_t residentBytes = 0;              // resident now (Linux: VmRSS;
                                                // Windows: the working set)
  std::optional<std::uint64_t> availableBytes;  // more the machine can give (Linux:
                                                // MemAvailable; Windows: free physical memory)
  std::uint64_t addressBytes = 0;               // address space in use now (Linux: VmSize;
                                                // Windows: memory committed)
  std::optional<std::uint64_t> addressLimit;    // Linux: RLIMIT_AS, when set; Windows:
                                                // the job's per-process commit limit, when set
};

// Reads the room from the system. Fields that cannot be read are left empty
// (or zero), which leaves that bound out.
MemoryRoom measureMemoryRoom();

}  // namespace vorn

#endif  // VORN_PLATFORM_SYSTEM_MEMORY_ROOM_H_
