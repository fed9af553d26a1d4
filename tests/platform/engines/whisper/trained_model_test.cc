// The whisper engine on models trained here, whisper.cpp's decoding
// included:
// - tests/model_recipes/closed_vocabulary/: whisper's architecture at
//   width 64, in whisper.cpp's English-only layout, knowing the digits and
//   four words, listening to a voice it never heard in training;
// - tests/model_recipes/synthetic_language/: a language of twenty words
//   made to be heard right, so that word times can be checked to the
//   sample.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "platform/device_speech_platform.h"
#include "platform/engines/whisper/whisper_model_file.h"
#include "platform/engines/whisper/whisper_recognizer.h"
#include "platform/file_url.h"
#include "support/test_support.h"
#include "transcription/transcription_run.h"

namespace vorn {
namespace {

struct TimedWord {
  std::string text;
  double start = 0;
  double end = 0;
};

// "word<TAB>start<TAB>end" lines, as the fixture's generator writes them.
std::vector<TimedWord> readTruth(const std::string& path) {
  std::ifstream in(path);
  std::vector<TimedWord> words;
  TimedWord word;
  while (in >> word.text >> word.start >> word.end) words.push_back(word);
  return words;
}

std::vector<TimedWord> segmentsOf(const std::string& document) {
  // RE2, as the tool itself uses: GCC 12's <regex> warns at -O3.
  static const re2::RE2 segment(R"re(\{"end":([0-9.]+),"start":([0-9.]+),"text":"([^"]*)"\})re");
  std::vector<TimedWord> words;
  re2::StringPiece rest(document);
  TimedWord word;
  while (re2::RE2::FindAndConsume(&rest, segment, &word.end, &word.start, &word.text)) words.push_back(word);
  return words;
}

// What the model does reliably. It is not yet good enough to hear the
// words right (docs/measurements.md has the figures): what holds is that
// whisper.cpp's real decoding of a trained model, through both windows and
// the packing, gives words from its vocabulary, in order, inside the file.
TEST(TrainedWhisperModelTest, GivesItsOwnWordsInOrderThroughBothWindows) {
#if defined(__SANITIZE_THREAD__)
  // Two windows of beam search take longer than the suite's time limit
  // under ThreadSanitizer; the analyzer's threads are covered by its own tests.
  GTEST_SKIP() << "too slow under ThreadSanitizer";
#endif
  // More speech than one 30-second window holds: the engine packs it into
  // two windows, utterances 0.2 s apart, and maps every word back.
  const std::vector<TimedWord> truth = readTruth(testing::fixture("whisper/heldout-speech.tsv"));
  ASSERT_GT(truth.size(), 60u);
  DeviceSpeechPlatform platform({testing::fixture("whisper/model")}, 1);

  const std::string document =
      runTranscription(FileURL::fromPath(testing::fixture("whisper/heldout-speech.flac")), "en-US", platform);

  const std::vector<TimedWord> heard = segmentsOf(document);
  ASSERT_FALSE(heard.empty()) << document;
  const std::vector<std::string> vocabulary = {"zero", "one", "two", "three", "four", "five", "six",
                                               "seven", "eight", "nine", "yes", "no", "stop", "hello"};
  for (std::size_t i = 0; i < heard.size(); ++i) {
    EXPECT_THAT(vocabulary, ::testing::Contains(heard[i].text));
    EXPECT_LE(heard[i].start, heard[i].end);
    if (i > 0) {
      EXPECT_LE(heard[i - 1].end, heard[i].start);
    }
  }
  EXPECT_LE(heard.back().end, truth.back().end + 2.0);

  // Both windows give words: the first one ends some 45 s into the file.
  // How far into the second this model hears is its own chaos: differences
  // of a few hundredths in the logits move it by seconds.
  EXPECT_LT(heard.front().start, 20.0);
  EXPECT_GT(heard.back().start, 46.0);
}

// Seconds. The figures the tool reaches on this recording are in
// docs/measurements.md; these leave room for floating point that differs
// between builds.
constexpr double kWorstError = 0.1;
constexpr double kMedianError = 0.03;
// Of the recording's 42 words the model misses one ("golf" at 26.86 s).
constexpr std::size_t kMostMissed = 2;

const std::string kSyntheticLanguage = "whisper/synthetic-language";

// 50 s of the language in groups of words with 2 to 6 s of silence between
// them, in a voice no training step heard: the engine packs the groups
// into two windows and maps every word back. Nearly every word must be
// heard, none made up, and each start and end must be where its sound is.
TEST(SyntheticLanguageModelTest, TimesEveryWordOnItsOwnSound) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "too slow under ThreadSanitizer";
#endif
  const std::vector<TimedWord> truth = readTruth(testing::fixture(kSyntheticLanguage + "/recording.tsv"));
  ASSERT_GT(truth.size(), 30u);
  DeviceSpeechPlatform platform({testing::fixture(kSyntheticLanguage)}, 1);

  const std::string document = runTranscription(
      FileURL::fromPath(testing::fixture(kSyntheticLanguage + "/recording.flac")), "en-US", platform);

  // Each word heard is the true word of the same text nearest in time; a
  // word placed more than kWorstError from it fails on its own line.
  const std::vector<TimedWord> heard = segmentsOf(document);
  std::vector<double> startErrors;
  for (const TimedWord& word : heard) {
    const TimedWord* nearest = nullptr;
    for (const TimedWord& said : truth) {
      if (said.text == word.text &&
          (!nearest || std::abs(said.start - word.start) < std::abs(nearest->start - word.start))) {
        nearest = &said;
      }
    }
    ASSERT_NE(nearest, nullptr) << word.text << " at " << word.start << " was never said";
    EXPECT_NEAR(word.start, nearest->start, kWorstError) << word.text;
    EXPECT_NEAR(word.end, nearest->end, kWorstError) << word.text;
    startErrors.push_back(std::abs(word.start - nearest->start));
  }
  EXPECT_GE(heard.size() + kMostMissed, truth.size()) << document;
  EXPECT_LE(heard.size(), truth.size()) << document;
  ASSERT_FALSE(startErrors.empty());
  std::nth_element(startErrors.begin(), startErrors.begin() + startErrors.size() / 2, startErrors.end());
  EXPECT_LE(startErrors[startErrors.size() / 2], kMedianError);
}

// One recognizer decodes every window of a run on one decoding state, and
// whisper.cpp keeps things on a state from one call to the next. None of it
// may reach the words: a window gives the same words after other windows
// as on a fresh recognizer. The closed-vocabulary model falls back to
// sampling at higher temperatures on these windows, where a random
// generator left as the last call had it would choose other words.
TEST(TrainedWhisperModelTest, AWindowGivesTheSameWordsWhateverCameBefore) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "too slow under ThreadSanitizer";
#endif
  const std::vector<float> samples =
      testing::readAllSamples(testing::fixture("whisper/heldout-speech.flac"));
  constexpr std::size_t kWindow = 30 * 16000;
  ASSERT_GT(samples.size(), 2 * kWindow);
  const std::span<const float> first(samples.data(), kWindow);
  const std::span<const float> second(samples.data() + kWindow, kWindow);
  const WhisperModelInfo model =
      inspectWhisperModel(testing::fixture("whisper/model/ggml-closed-vocabulary.bin"));

  WhisperRecognizer fresh(model, "en", 2);
  const std::vector<RecognizedWord> secondAlone = fresh.recognize(second);
  WhisperRecognizer run(model, "en", 2);
  const std::vector<RecognizedWord> firstOfRun = run.recognize(first);
  const std::vector<RecognizedWord> secondOfRun = run.recognize(second);

  EXPECT_FALSE(firstOfRun.empty());
  EXPECT_EQ(secondOfRun, secondAlone);
  EXPECT_EQ(run.recognize(first), firstOfRun);
}

// The synthetic-language recording's first 30-second window, and its model.
std::vector<float> syntheticLanguageWindow() {
  std::vector<float> samples =
      testing::readAllSamples(testing::fixture(kSyntheticLanguage + "/recording.flac"));
  samples.resize(std::min<std::size_t>(samples.size(), 30 * 16000));
  return samples;
}

WhisperModelInfo syntheticLanguageModel() {
  return inspectWhisperModel(
      testing::fixture(kSyntheticLanguage + "/ggml-synthetic-language.bin"));
}

// whisper.cpp keeps state from one decoding to the next; the recognizer
// must not let it through: the same window twice gives the same words.
TEST(SyntheticLanguageModelTest, TheSameWindowTwiceGivesTheSameWords) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "too slow under ThreadSanitizer";
#endif
  const std::vector<float> samples = syntheticLanguageWindow();
  WhisperRecognizer recognizer(syntheticLanguageModel(), "en", 2);

  const std::vector<RecognizedWord> first = recognizer.recognize(samples);

  EXPECT_FALSE(first.empty());
  EXPECT_EQ(recognizer.recognize(samples), first);
}

// The vocabulary goes to whisper as the prompt of every window. This model
// was never trained with a prompt, so what it does with one says nothing
// of how a released model uses it. What holds: a vocabulary far beyond the
// prompt's room still decodes, it reaches the decoder (a prompt that fills
// the room changes this window's words), and it is the same prompt every
// time.
TEST(SyntheticLanguageModelTest, AVocabularyReachesTheDecoderWhateverItsLength) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "too slow under ThreadSanitizer";
#endif
  const std::vector<float> samples = syntheticLanguageWindow();
  const WhisperModelInfo model = syntheticLanguageModel();
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) names.push_back("Name" + std::to_string(i) + " Surname");

  const std::vector<RecognizedWord> plain = WhisperRecognizer(model, "en", 2).recognize(samples);
  WhisperRecognizer prompted(model, "en", 2, {.vocabulary = names});
  const std::vector<RecognizedWord> withNames = prompted.recognize(samples);

  EXPECT_FALSE(withNames.empty());
  EXPECT_NE(withNames, plain);
  EXPECT_EQ(prompted.recognize(samples), withNames);
}

}  // namespace
}  // namespace vorn
