// The whisper engine's GPU part: built into a library of its own
// (vorn-speech-vulkan) with a whisper.cpp whose ggml has the Vulkan backend,
// and loaded by the tool only when the whisper engine runs
// (whisper_gpu.h). Only the entry below is exported.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>

#include "platform/engines/whisper/gpu/gpu_part.h"

namespace vorn {
namespace {

bool isCpu(const VkPhysicalDeviceProperties& properties) {
  return properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
}

// Which device ggml's Vulkan backend will use, by its own rule: the
// devices GGML_VK_VISIBLE_DEVICES lists, when it is set; otherwise the
// first discrete GPU, or failing one the first device that is not the
// processor. -1 when there is none.
int ggmlChoice(const std::vector<VkPhysicalDeviceProperties>& devices) {
  if (const char* visible = std::getenv("GGML_VK_VISIBLE_DEVICES")) {
    char* end = nullptr;
    const long first = std::strtol(visible, &end, 10);
    if (end == visible || first < 0 || first >= static_cast<long>(devices.size())) return -1;
    return static_cast<int>(first);
  }
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (devices[i].deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (!isCpu(devices[i])) return static_cast<int>(i);
  }
  return -1;
}

std::vector<VkPhysicalDeviceProperties> physicalDevices() {
  VkApplicationInfo application{};
  application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  application.pApplicationName = "vorn-speech";
  application.apiVersion = VK_API_VERSION_1_2;  // what ggml's backend needs
  VkInstanceCreateInfo create{};
  create.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  create.pApplicationInfo = &application;
  VkInstance instance = VK_NULL_HANDLE;
  if (vkCreateInstance(&create, nullptr, &instance) != VK_SUCCESS) return {};
  std::vector<VkPhysicalDeviceProperties> properties;
  std::uint32_t count = 0;
  if (vkEnumeratePhysicalDevices(instance, &count, nullptr) == VK_SUCCESS && count > 0) {
    std::vector<VkPhysicalDevice> devices(count);
    if (vkEnumeratePhysicalDevices(instance, &count, devices.data()) == VK_SUCCESS) {
      devices.resize(count);
      for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties one{};
        vkGetPhysicalDeviceProperties(device, &one);
        properties.push_back(one);
      }
    }
  }
  vkDestroyInstance(instance, nullptr);
  return properties;
}

bool findDevice(bool acceptCpuDevice, char* name, std::size_t nameSize) noexcept {
  try {
    const std::vector<VkPhysicalDeviceProperties> devices = physicalDevices();
    int chosen = ggmlChoice(devices);
    if (chosen < 0 && acceptCpuDevice) {
      // ggml passes over a processor's device unless it is named: name the
      // first one. Only tests get here, before any other thread reads the
      // environment.
      for (std::size_t i = 0; i < devices.size() && chosen < 0; ++i) {
        if (isCpu(devices[i])) chosen = static_cast<int>(i);
      }
      if (chosen < 0) return false;
#if defined(_WIN32)
      _putenv_s("GGML_VK_VISIBLE_DEVICES", std::to_string(chosen).c_str());
#else
      setenv("GGML_VK_VISIBLE_DEVICES", std::to_string(chosen).c_str(), 1);
#endif
    }
    if (chosen < 0) return false;
    const VkPhysicalDeviceProperties& device = devices[static_cast<std::size_t>(chosen)];
    if (isCpu(device) && !acceptCpuDevice) return false;
    if (nameSize > 0) {
      std::strncpy(name, device.deviceName, nameSize - 1);
      name[nameSize - 1] = '\0';
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace
}  // namespace vorn

extern "C" __attribute__((visibility("default")))
#if defined(_WIN32)
__declspec(dllexport)
#endif
const vorn::WhisperGpuPart* vorn_whisper_gpu_part() {
  static const vorn::WhisperGpuPart part{
      .version = vorn::kWhisperGpuPartVersion,
      .librarySize = sizeof(vorn::WhisperLibrary),
      .findDevice = vorn::findDevice,
      .library = &vorn::linkedWhisperLibrary(),
  };
  return &part;
}
