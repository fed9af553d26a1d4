#include "platform/system/gpu_devices.h"

#include <string>
#include <system_error>

namespace vorn {

#if defined(__linux__)
bool linuxDeviceFolderShowsGpu(const std::filesystem::path& deviceFolder) {
  std::error_code error;
  for (const char* node : {"nvidia0", "nvidiactl", "dxg"}) {
    if (std::filesystem::exists(deviceFolder / node, error)) return true;
  }
  // Every Mesa driver for a GPU, and NVIDIA's with its DRM module, opens a
  // render node. A folder that cannot be read proves nothing: then the
  // drivers decide.
  std::filesystem::directory_iterator entries(deviceFolder / "dri", error);
  if (error) return error != std::errc::no_such_file_or_directory;
  for (const std::filesystem::directory_entry& entry : entries) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

bool systemMayHaveGpu() { return linuxDeviceFolderShowsGpu("/dev"); }
#else
bool systemMayHaveGpu() { return true; }
#endif

}  // namespace vorn
