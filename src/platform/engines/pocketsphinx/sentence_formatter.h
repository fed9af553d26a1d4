#ifndef VORN_PLATFORM_ENGINES_POCKETSPHINX_SENTENCE_FORMATTER_H_
#define VORN_PLATFORM_ENGINES_POCKETSPHINX_SENTENCE_FORMATTER_H_

// Writes the bare lower-case words of an engine such as pocketsphinx as
// sentences a person reads: capitals where English writes them, and full
// stops, question marks and commas where the speaker's words and pauses put
// them. Engines that write their own case and punctuation are not wrapped
// in it.
//
//   auto recognizer = std::make_unique<SentenceFormatter>(
//       std::make_unique<PocketsphinxRecognizer>(),
//       std::make_unique<NgramMarkModel>(punctuationModelPath(folders)));
//   recognizer->recognize(samples);  // {"But"}, {"Mr."}, ..., {"them."}

#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engines/pocketsphinx/sentence_marks.h"
#include "platform/engines/pocketsphinx/word_case.h"
#include "platform/engines/utterance_recognizer.h"

namespace vorn {

// Formats the words of one utterance, given as the engine wrote them (lower
// case, no punctuation), keeping one word per entry and every time unchanged:
// - sentences end, and commas stand, where `model` and the pauses between
//   the words make them most likely (decideSentenceMarks() with `options`);
//   always at the end of the utterance, never after a word that needs what
//   follows it (an article, a possessive, "of", a conjunction, an
//   honorific: "the | house");
// - a sentence ends in "?" when it opens as an English question does: an
//   auxiliary or modal verb and then its subject ("would you ...", "is
//   this ...", "can the ..."), or a wh-word and then an auxiliary, right
//   after it or after one more word ("what is ...", "which folder should
//   ..."); any other sentence ends in a full stop ("them."), attached to its
//   last word;
// - the first word of each sentence starts with a capital;
// - "i" and its contractions are "I", "I'm", "I'll"...;
// - a word that `wordCase` writes only with
//   capitals is written so ("london" -> "London", "nasa" -> "NASA"); one it
//   also writes in lower case ("will", "may") keeps lower case;
// - the honorifics "mr", "mrs", "ms", "dr" are "Mr.", "Mrs.", "Ms.", "Dr.",
//   whose stop never ends a sentence; the name after one is capitalized,
//   with the words that follow it while they are not ordinary lower-case
//   words ("mr john dashwood had" -> "Mr. John Dashwood had").
// A word that already holds a capital is left as written. A word of
// `vocabulary` (see vocabularyForms()) is written as the vocabulary writes
// it, capitalized at a sentence's start if that writes it in lower case.
// The result depends on the arguments alone.
using VocabularyForms = std::unordered_map<std::string, std::string>;
std::vector<RecognizedWord> formatSentences(std::vector<RecognizedWord> words,
                                            const WordCase& wordCase, MarkLanguageModel& model,
                                            const MarkDecodingOptions& options = {},
                                            const VocabularyForms* vocabulary = nullptr);

// How a vocabulary's `entries` write their words, by the word in lower
// case: {"iPhone", "New Holland"} -> {"iphone": "iPhone", "new": "New",
// "holland": "Holland"}. Of words that differ only in case, the first wins.
VocabularyForms vocabularyForms(const std::vector<std::string>& entries);

// An UtteranceRecognizer that formats what another one recognises with
// formatSentences(). Each utterance is formatted on its own, so the output
// does not depend on which decoder thread saw which utterance.
class SentenceFormatter : public UtteranceRecognizer {
 public:
  SentenceFormatter(std::unique_ptr<UtteranceRecognizer> engine,
                    std::unique_ptr<MarkLanguageModel> marks, MarkDecodingOptions options = {},
                    std::shared_ptr<const VocabularyForms> vocabulary = nullptr);

  // The engine's words for `samples`, formatted. Throws what the engine
  // throws.
  std::vector<RecognizedWord> recognize(std::span<const float> samples) override;

 private:
  std::unique_ptr<UtteranceRecognizer> engine_;
  std::unique_ptr<MarkLanguageModel> marks_;
  WordCase wordCase_;
  MarkDecodingOptions options_;
  std::shared_ptr<const VocabularyForms> vocabulary_;  // may be null
};

}  // namespace vorn

#endif  // VORN_PLATFORM_ENGINES_POCKETSPHINX_SENTENCE_FORMATTER_H_
