#ifndef VORN_PLATFORM_ENGINES_WHISPER_GPU_GPU_PART_H_
#define VORN_PLATFORM_ENGINES_WHISPER_GPU_GPU_PART_H_

// What the whisper engine's GPU part exports: one C function that hands the
// tool a table. The part is a library of ours, built from this tree with
// its own whisper.cpp (ggml's Vulkan backend compiled in) and its own C++
// runtime, and loaded only when the whisper engine runs; both sides are
// compiled from this header.

#include <cstddef>
#include <cstdint>

#include "platform/engines/whisper/whisper_library.h"

namespace vorn {

// Changes whenever this header or WhisperLibrary does: a part left from
// another build is refused rather than called with another layout.
inline constexpr std::uint32_t kWhisperGpuPartVersion = 2;

// The file's name, beside the executable (or, installed on Linux, in
// ../lib/vorn-speech/ relative to it).
#if defined(_WIN32)
inline constexpr const char* kWhisperGpuPartFileName = "vorn-speech-vulkan.dll";
#else
inline constexpr const char* kWhisperGpuPartFileName = "vorn-speech-vulkan.so";
#endif

// The name of the exported function, of type WhisperGpuPartEntry.
inline constexpr const char* kWhisperGpuPartEntryName = "vorn_whisper_gpu_part";

struct WhisperGpuPart {
  std::uint32_t version;      // kWhisperGpuPartVersion of the part's build
  std::uint32_t librarySize;  // sizeof(WhisperLibrary) there
  // Whether the machine has a Vulkan device for whisper: a GPU, integrated
  // or discrete, or with `acceptCpuDevice` also a device that runs on the
  // processor (Mesa's lavapipe; only ever for tests). Writes the chosen
  // device's name, NUL-terminated, into `name` (of `nameSize` bytes).
  // Never throws; false on any failure, a missing driver among them.
  bool (*findDevice)(bool acceptCpuDevice, char* name, std::size_t nameSize);
  // The part's whisper.cpp. With use_gpu, it runs on the device
  // findDevice chose.
  const WhisperLibrary* library;
};

extern "C" {
typedef const WhisperGpuPart* (*WhisperGpuPartEntry)();
}

}  // namespace vorn

#endif  // VORN_PLATFORM_ENGINES_WHISPER_GPU_GPU_PART_H_
