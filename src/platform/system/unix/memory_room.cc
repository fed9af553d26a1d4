#include "platform/system/memory_room.h"

#include <sys/resource.h>

#include <charconv>
#include <fstream>
#include <string>
#include <string_view>

namespace vorn {
namespace {

// The value of the line "<key>: <value> kB" of a /proc file, in bytes.
std::optional<std::uint64_t> procValue(const char* path, std::string_view key) {
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == ':') {
      std::uint64_t kilobytes = 0;
      const char* digits = line.c_str() + key.size() + 1;
      while (*digits == ' ' || *digits == '\t') ++digits;
      const auto [end, error] = std::from_chars(digits, line.c_str() + line.size(), kilobytes);
      if (error != std::errc()) return std::nullopt;
      return kilobytes << 10;
    }
  }
  return std::nullopt;
}

}  // namespace

MemoryRoom measureMemoryRoom() {
  MemoryRoom room;
  room.residentBytes = procValue("/proc/self/status", "VmRSS").value_or(0);
  room.addressBytes = procValue("/proc/self/status", "VmSize").value_or(0);
  room.availableBytes = procValue("/proc/meminfo", "MemAvailable");
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    room.addressLimit = limit.rlim_cur;
  }
  return room;
}

}  // namespace vorn
