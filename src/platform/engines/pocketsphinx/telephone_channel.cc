/*
 * Tells telephone audio by measured band or source rate, and locates its transform among the model
 * folders.
 */
#include "platform/engines/pocketsphinx/telephone_channel.h"

#include <optional>

#include "platform/engines/setup/model_folders.h"
#include "platform/system/path_text.h"

namespace vorn {

bool isTelephoneAudio(const AudioTraits& traits) {
  // A rate of 0 or below counts as unknown, so the measured band alone decides.
  return traits.narrowbandSpeech ||
         (traits.sourceSampleRate > 0 && traits.sourceSampleRate <= kTelephoneMaxSampleRate);
}

std::string telephoneTransformPath(const std::vector<std::filesystem::path>& modelFolders) {
  const std::filesystem::path transform = std::filesystem::path("telephone") / "mllr_matrix";
  const std::optional<std::filesystem::path> folder =
      findInModelFolders(modelFolders, {{transform, ModelEntry::Kind::kFile}});
  // The search yields the containing folder, so the relative path is joined on again.
  return folder ? pathText(*folder / transform) : std::string();
}

}  // namespace vorn
