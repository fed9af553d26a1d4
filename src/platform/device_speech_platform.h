#ifndef VORN_PLATFORM_DEVICE_SPEECH_PLATFORM_H_
#define VORN_PLATFORM_DEVICE_SPEECH_PLATFORM_H_

// The real platform: the speech engines installed on this device and the
// FFmpeg file reader.

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/engines/setup/vocabulary.h"
#include "platform/speech_engine.h"
#include "platform/system/processor_cores.h"

namespace vorn {

class DeviceSpeechPlatform : public SpeechPlatform {
 public:
  // Models are looked for in `modelFolders`, in order (by default the
  // folders beside the executable: modelFolders()). `cores`: how many cores
  // the run may use (by default every one it may run on), which is how many
  // threads whisper computes with and how many utterances pocketsphinx
  // decodes at once, at most (fewer when memory would not hold that many
  // models). `vocabulary`: the words the user named for the run, which the
  // whisper engine is given as its prompt (the default engine does not use
  // them yet).
  DeviceSpeechPlatform();
  explicit DeviceSpeechPlatform(std::vector<std::filesystem::path> modelFolders,
                                int cores = usableProcessorCores(), Vocabulary vocabulary = {});

  // An analyzer for the transcriber's locale, from the engine that
  // chooseEngine picks among the installed whisper models and pocketsphinx
  // with its US-English model (engine_choice.h). The model loads when
  // analysis starts. When nothing
  // serves the locale, or the chosen model cannot be used, the analyzer's
  // analyzeSequence throws vorn::Error saying so.
  std::unique_ptr<SpeechAnalyzer> makeAnalyzer(
      std::shared_ptr<SpeechTranscriber> transcriber) override;

  // FfmpegAudioFile::open(url).
  std::unique_ptr<AudioFile> openAudioFile(const FileURL& url) override;

  // Whether `identifier` names English: its language subtag, the part before
  // the first '-' or '_', is "en" in any case.
  static bool isEnglish(std::string_view identifier);

 private:
  std::vector<std::filesystem::path> modelFolders_;
  int cores_;
  Vocabulary vocabulary_;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_DEVICE_SPEECH_PLATFORM_H_
