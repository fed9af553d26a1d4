#include "platform/engines/fallback_recognizer.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/error.h"
#include "support/test_support.h"

namespace vorn {
namespace {

// Answers each window with one word naming itself and the window's length,
// and throws from its `failAt`-th window on (counting from 1; 0: never).
class NamedRecognizer : public UtteranceRecognizer {
 public:
  NamedRecognizer(std::string name, int failAt, std::vector<std::string>* log)
      : name_(std::move(name)), failAt_(failAt), log_(log) {}
  ~NamedRecognizer() override { log_->push_back(name_ + " freed"); }

  std::vector<RecognizedWord> recognize(std::span<const float> samples) override {
    ++calls_;
    log_->push_back(name_ + " decodes " + std::to_string(samples.size()));
    if (failAt_ != 0 && calls_ >= failAt_) throw std::runtime_error("device lost");
    return {{name_ + std::to_string(samples.size()), 0, 0}};
  }

 private:
  std::string name_;
  int failAt_;
  std::vector<std::string>* log_;
  int calls_ = 0;
};

std::vector<std::string> textsOf(const std::vector<RecognizedWord>& words) {
  std::vector<std::string> texts;
  for (const RecognizedWord& word : words) texts.push_back(word.text);
  return texts;
}

struct FallbackCase {
  const char* name;
  bool preferredCannotBeMade;
  int preferredFailsAt;  // 0: never
  std::vector<std::string> expectedWords;  // of windows of 10, 20 and 30 samples
  std::vector<std::string> expectedLog;
};

// Keeps the case's addresses out of the test's name as CTest lists it.
void PrintTo(const FallbackCase& c, std::ostream* out) { *out << c.name; }

class FallbackRecognizerTest : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(FallbackRecognizerTest, GivesWayOnceAndRedoesTheFailedWindow) {
  const FallbackCase& c = GetParam();
  std::vector<std::string> log;
  {
    FallbackRecognizer recognizer(
        [&]() -> std::unique_ptr<UtteranceRecognizer> {
          if (c.preferredCannotBeMade) throw Error("no room on the device");
          return std::make_unique<NamedRecognizer>("gpu", c.preferredFailsAt, &log);
        },
        [&] { return std::make_unique<NamedRecognizer>("cpu", 0, &log); });
    std::vector<std::string> words;
    for (std::size_t size : {10, 20, 30}) {
      const std::vector<float> samples(size, 0.0f);
      for (const std::string& text : textsOf(recognizer.recognize(samples))) words.push_back(text);
    }
    EXPECT_EQ(words, c.expectedWords);
    EXPECT_EQ(recognizer.preferredInUse(), !c.preferredCannotBeMade && c.preferredFailsAt == 0);
  }
  EXPECT_EQ(log, c.expectedLog);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FallbackRecognizerTest,
    ::testing::Values(
        FallbackCase{"PreferredWorks", false, 0, {"gpu10", "gpu20", "gpu30"},
                     {"gpu decodes 10", "gpu decodes 20", "gpu decodes 30", "gpu freed"}},
        FallbackCase{"PreferredCannotBeMade", true, 0, {"cpu10", "cpu20", "cpu30"},
                     {"cpu decodes 10", "cpu decodes 20", "cpu decodes 30", "cpu freed"}},
        // The failed window is decoded again; the device's recognizer is
        // freed before the fallback is made, so that their memory never
        // adds up.
        FallbackCase{"PreferredFailsOnTheSecondWindow", false, 2, {"gpu10", "cpu20", "cpu30"},
                     {"gpu decodes 10", "gpu decodes 20", "gpu freed", "cpu decodes 20",
                      "cpu decodes 30", "cpu freed"}}),
    testing::CaseName());

TEST(FallbackRecognizerTest, TheFallbacksOwnFailureReachesTheCaller) {
  std::vector<std::string> log;
  EXPECT_THROW(FallbackRecognizer(
                   [&]() -> std::unique_ptr<UtteranceRecognizer> { throw Error("no device"); },
                   []() -> std::unique_ptr<UtteranceRecognizer> {
                     throw Error("the whisper model could not be loaded");
                   }),
               Error);

  FallbackRecognizer recognizer([&] { return std::make_unique<NamedRecognizer>("gpu", 1, &log); },
                                [&] { return std::make_unique<NamedRecognizer>("cpu", 1, &log); });
  const std::vector<float> samples(10, 0.0f);
  EXPECT_THROW(recognizer.recognize(samples), std::runtime_error);
}

}  // namespace
}  // namespace vorn
