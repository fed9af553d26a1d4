/*
 * Picks a speech engine by the transcriber's locale and opens audio files through FFmpeg.
 * makeAnalyzer passes the choice on to makeChosenAnalyzer together with the folders, core count
 * and vocabulary fixed at construction. A choice of no engine still yields an analyzer, which
 * carries the problem text until it is run.
 */
#include "platform/device_speech_platform.h"

#include <utility>

#include "platform/audio/ffmpeg_audio_file.h"
#include "platform/engines/engine_choice.h"
#include "platform/engines/setup/model_folders.h"
#include "platform/error.h"

namespace vorn {
namespace {

// Stands in for an engine when none can serve, so that the failure takes
// the normal error route when analysis starts.
class FailingAnalyzer : public SpeechAnalyzer {
 public:
  FailingAnalyzer(std::shared_ptr<SpeechTranscriber> transcriber, std::string problem)
      : transcriber_(std::move(transcriber)), problem_(std::move(problem)) {}

  // Throws before reading any audio and leaves the results open; only finalizeAndFinish ends them
  // here.
  std::optional<CMTime> analyzeSequence(AudioFile& /*file*/) override { throw Error(problem_); }

  void finalizeAndFinish(CMTime /*through*/) override { transcriber_->results().finish(); }

 private:
  std::shared_ptr<SpeechTranscriber> transcriber_;
  std::string problem_;
};

}  // namespace

// Delegates with the folders alone, so the core count and vocabulary come from the other
// constructor's default arguments.
DeviceSpeechPlatform::DeviceSpeechPlatform() : DeviceSpeechPlatform(modelFolders()) {}

DeviceSpeechPlatform::DeviceSpeechPlatform(std::vector<std::filesystem::path> modelFolders,
                                           int cores, Vocabulary vocabulary)
    : modelFolders_(std::move(modelFolders)), cores_(cores), vocabulary_(std::move(vocabulary)) {}

bool DeviceSpeechPlatform::isEnglish(std::string_view identifier) {
  return languageSubtag(identifier) == "en";
}

std::unique_ptr<SpeechAnalyzer> DeviceSpeechPlatform::makeAnalyzer(
    std::shared_ptr<SpeechTranscriber> transcriber) {
  // The locale has to be read before either return below moves the transcriber away, which leaves
  // this pointer null.
  EngineChoice choice = chooseEngine(transcriber->locale().identifier, modelFolders_);
  if (choice.engine == EngineChoice::Engine::kNone) {
    return std::make_unique<FailingAnalyzer>(std::move(transcriber), std::move(choice.problem));
  }
  return makeChosenAnalyzer(choice, std::move(transcriber), modelFolders_, cores_, vocabulary_);
}

std::unique_ptr<AudioFile> DeviceSpeechPlatform::openAudioFile(const FileURL& url) {
  return FfmpegAudioFile::open(url);
}

}  // namespace vorn
