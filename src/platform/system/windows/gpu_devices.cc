#include "platform/system/gpu_devices.h"

namespace vorn {

// Windows shows no device node to look at before the drivers, and installs
// no driver that runs on the processor: the Vulkan loader decides.
bool systemMayHaveGpu() { return true; }

}  // namespace vorn
