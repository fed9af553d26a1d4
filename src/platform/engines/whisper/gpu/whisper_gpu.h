#ifndef VORN_PLATFORM_ENGINES_WHISPER_GPU_WHISPER_GPU_H_
#define VORN_PLATFORM_ENGINES_WHISPER_GPU_WHISPER_GPU_H_

// Whether the whisper engine runs on a GPU, and with what.
//
// A bundle may carry the GPU part (gpu_part.h), which needs the machine's
// Vulkan loader and a Vulkan driver; nothing else in the tool does. The
// whisper engine uses it when the part is there, loads, and finds a GPU;
// otherwise, or when an application says so, it runs on the CPU as the tool
// always can. The default engine never looks for it.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engines/whisper/whisper_library.h"
#include "platform/system/shared_library.h"

namespace vorn {

// The environment variable by which an application chooses: "cpu" keeps the
// whisper engine on the CPU; unset, empty or anything else lets it use a
// GPU when there is one. (An application that saw a run die on the GPU, a
// driver's crash that no process survives, runs it again with "cpu".)
inline constexpr const char* kWhisperDeviceVariable = "VORN_WHISPER_DEVICE";

// For tests only: "1" lets a Vulkan device that runs on the processor
// (Mesa's lavapipe) count as a GPU, so that the GPU path can be run on a
// machine without one. Far slower than the CPU path; never for users.
inline constexpr const char* kWhisperTestCpuDeviceVariable = "VORN_WHISPER_TEST_CPU_VULKAN";

// A GPU found for the whisper engine, with the part that drives it.
struct WhisperGpu {
  std::unique_ptr<SharedLibrary> part;
  const WhisperLibrary* library = nullptr;  // the part's, alive with it
  std::string deviceName;
};

// Where the part is looked for, in order: beside the executable, then in
// ../lib/vorn-speech/ relative to it (the layout `cmake --install` makes on
// Linux). Empty when the executable's folder is unknown.
std::vector<std::filesystem::path> whisperGpuPartCandidates();

// The GPU to run whisper on, or null for the CPU: when kWhisperDeviceVariable
// says "cpu", when no candidate holds the part, when it cannot be loaded
// (no Vulkan loader on the machine), is from another build, or finds no
// device. Nothing of this is an error: the CPU is always there.
std::unique_ptr<WhisperGpu> findWhisperGpu(const std::vector<std::filesystem::path>& candidates);

}  // namespace vorn

#endif  // VORN_PLATFORM_ENGINES_WHISPER_GPU_WHISPER_GPU_H_
