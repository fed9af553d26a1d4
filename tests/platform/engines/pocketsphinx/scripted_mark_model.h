#ifndef VORN_TESTS_PLATFORM_ENGINES_POCKETSPHINX_SCRIPTED_MARK_MODEL_H_
#define VORN_TESTS_PLATFORM_ENGINES_POCKETSPHINX_SCRIPTED_MARK_MODEL_H_

// A bigram MarkLanguageModel whose probabilities a test writes down: every
// token is 10^-1 likely after any other, except the pairs given. With none
// given the words say nothing, and the pauses alone decide the marks.

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/engines/pocketsphinx/sentence_marks.h"

namespace vorn::testing {

class ScriptedMarkModel : public MarkLanguageModel {
 public:
  // log10 P(token | previous) for the given pairs.
  explicit ScriptedMarkModel(std::map<std::pair<std::string, std::string>, double> pairs = {})
      : pairs_(std::move(pairs)) {}

  int order() const override { return 2; }

  double logProbability(std::span<const std::string_view> history,
                        std::string_view token) override {
    const std::string previous = history.empty() ? "" : std::string(history.back());
    const auto pair = pairs_.find({previous, std::string(token)});
    return pair == pairs_.end() ? -1.0 : pair->second;
  }

 private:
  std::map<std::pair<std::string, std::string>, double> pairs_;
};

}  // namespace vorn::testing

#endif  // VORN_TESTS_PLATFORM_ENGINES_POCKETSPHINX_SCRIPTED_MARK_MODEL_H_
