#ifndef VORN_PLATFORM_SYSTEM_GPU_DEVICES_H_
#define VORN_PLATFORM_SYSTEM_GPU_DEVICES_H_

// Whether the machine shows a GPU at all, asked of the system before any
// Vulkan driver is loaded. Loading the drivers only to learn that there is
// no GPU is not free: Mesa's lavapipe and radv bring LLVM along, which can
// never be unloaded again, and a run on the processor would carry those
// tens of megabytes to its end.

#include <filesystem>

namespace vorn {

// False only when the system says for sure that there is no GPU a Vulkan
// driver could drive: on Linux, when the device folder has no DRM render
// node (dri/renderD*), no NVIDIA device (nvidia0, nvidiactl) and no
// WSL GPU (dxg). True on other systems, where only the drivers can tell.
bool systemMayHaveGpu();

#if defined(__linux__)
// The Linux rule, on `deviceFolder` (the system's is /dev).
bool linuxDeviceFolderShowsGpu(const std::filesystem::path& deviceFolder);
#endif

}  // namespace vorn

#endif  // VORN_PLATFORM_SYSTEM_GPU_DEVICES_H_
