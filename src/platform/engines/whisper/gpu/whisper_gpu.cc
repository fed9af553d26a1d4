#include "platform/engines/whisper/gpu/whisper_gpu.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/engines/whisper/gpu/gpu_part.h"
#include "platform/system/executable_path.h"
#include "platform/system/gpu_devices.h"

namespace vorn {
namespace {

bool variableSays(const char* name, std::string_view value) {
  const char* set = std::getenv(name);
  return set != nullptr && value == set;
}

}  // namespace

std::vector<std::filesystem::path> whisperGpuPartCandidates() {
  const std::optional<std::filesystem::path> directory = executableDirectory();
  if (!directory) return {};
  return {*directory / kWhisperGpuPartFileName,
          *directory / ".." / "lib" / "vorn-speech" / kWhisperGpuPartFileName};
}

std::unique_ptr<WhisperGpu> findWhisperGpu(const std::vector<std::filesystem::path>& candidates) {
  if (variableSays(kWhisperDeviceVariable, "cpu")) return nullptr;
  const bool acceptCpuDevice = variableSays(kWhisperTestCpuDeviceVariable, "1");
  // Without a GPU the part would load every Vulkan driver to find none, and
  // some of them stay mapped for good (gpu_devices.h).
  if (!acceptCpuDevice && !systemMayHaveGpu()) return nullptr;
  for (const std::filesystem::path& candidate : candidates) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(candidate, error)) continue;
    // The first part found is the one: a part that cannot run here (no
    // Vulkan loader) would not run from the next folder either.
    std::string problem;
    std::unique_ptr<SharedLibrary> part = SharedLibrary::open(candidate, &problem);
    if (!part) return nullptr;
    auto entry = reinterpret_cast<WhisperGpuPartEntry>(part->symbol(kWhisperGpuPartEntryName));
    const WhisperGpuPart* table = entry != nullptr ? entry() : nullptr;
    if (table == nullptr || table->version != kWhisperGpuPartVersion ||
        table->librarySize != sizeof(WhisperLibrary)) {
      return nullptr;
    }
    char name[256] = {};
    if (!table->findDevice(acceptCpuDevice, name, sizeof name)) {
      return nullptr;
    }
    auto gpu = std::make_unique<WhisperGpu>();
    gpu->part = std::move(part);
    gpu->library = table->library;
    gpu->deviceName = name;
    return gpu;
  }
  return nullptr;
}

}  // namespace vorn
