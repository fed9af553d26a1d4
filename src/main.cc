// vorn-speech: transcribes one audio file on the device and prints the words
// with their times as one line of JSON. Started as a child process by a
// desktop application, which reads standard output and the exit status.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "platform/device_speech_platform.h"
#include "platform/engines/setup/core_budget.h"
#include "platform/engines/setup/model_folders.h"
#include "platform/error.h"
#include "platform/system/exit_guard.h"
#include "platform/file_url.h"
#include "platform/system/os_version.h"
#include "platform/system/process.h"
#include "platform/engines/setup/vocabulary.h"
#include "platform/system/processor_cores.h"
#include "platform/system/run_loop.h"
#include "run_driver.h"
#include "standard_error.h"
#include "text/utf8.h"
#include "transcription/progress_meter.h"
#include "transcription/transcription_run.h"

namespace {

// The command-line state, one set per process. Written on the main thread
// before the transcription task exists and only read afterwards.
vorn::CommandLine commandLine;
vorn::FileURL fileURL;
std::string capturedLocaleId;
vorn::FileURL capturedFileURL;

}  // namespace

int main(int argc, char** argv) {
  vorn::prepareProcess();

  const std::vector<std::string> arguments = vorn::processArguments(argc, argv);
  std::vector<const char*> argumentPointers;
  for (const std::string& argument : arguments) argumentPointers.push_back(argument.c_str());
  vorn::scanOptions(static_cast<int>(arguments.size()), argumentPointers.data(), commandLine);

  if (commandLine.showHelp) {
    vorn::writeHelp(stderr);
    std::exit(0);
  }
  if (!commandLine.inputPath) vorn::exitWithError("--input is required", stderr);
  fileURL = vorn::FileURL::fromPath(*commandLine.inputPath);
  if (!vorn::fileExistsAtPath(*commandLine.inputPath)) {
    vorn::exitWithError("file not found: " + *commandLine.inputPath, stderr);
  }
  if (!vorn::operatingSystemSupportsSpeechEngine()) {
    vorn::exitWithError("SpeechAnalyzer requires macOS 26 or later", stderr);
  }
  // The application's share of the cores for this run, checked before any
  // work starts so that a mistyped value fails at once.
  int cores = 1;
  try {
    cores = vorn::coresForRun(std::getenv(vorn::kCoresVariable), vorn::usableProcessorCores());
  } catch (const vorn::Error& error) {
    vorn::exitWithError(error.localizedDescription(), stderr);
  }

  // The words the user named, read before any audio so that a mistaken
  // file costs nothing.
  vorn::Vocabulary vocabulary;
  if (commandLine.vocabularyPath) {
    try {
      vocabulary = vorn::readVocabularyFile(*commandLine.vocabularyPath);
    } catch (const vorn::Error& error) {
      vorn::exitWithError(error.localizedDescription(), stderr);
    }
  }

  capturedLocaleId = commandLine.localeId;
  capturedFileURL = fileURL;

  // From here on the engine's libraries run, and they may end the process
  // themselves; the guard keeps that within the tool's contract.
  vorn::DriverStreams streams;
  streams.err = vorn::installExitGuard(vorn::printableInLine(*commandLine.inputPath));

  // Progress lines go where the tool's own lines go, from the thread that
  // runs the transcription; the meter lives as long as the driver.
  std::FILE* const err = streams.err;
  std::optional<vorn::ProgressMeter> progress;
  if (commandLine.showProgress) {
    progress.emplace([err](int percent) { vorn::writeProgress(percent, err); });
  }

  vorn::RunLoop mainLoop;
  return vorn::runTranscriptionDriver(
      mainLoop, capturedFileURL, capturedLocaleId,
      [&progress, &vocabulary, cores](const vorn::FileURL& audioURL, const std::string& locale) {
        vorn::DeviceSpeechPlatform platform(vorn::modelFolders(), cores, vocabulary);
        return vorn::runTranscription(audioURL, locale, platform,
                                      progress ? &*progress : nullptr);
      },
      streams);
}
