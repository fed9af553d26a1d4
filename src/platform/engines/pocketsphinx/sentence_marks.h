#ifndef VORN_PLATFORM_ENGINES_POCKETSPHINX_SENTENCE_MARKS_H_
#define VORN_PLATFORM_ENGINES_POCKETSPHINX_SENTENCE_MARKS_H_

// Where sentences end and commas stand in an utterance of bare words,
// decided by what is said and how it is said together: a language model
// over words and punctuation marks, and a model of the pause a speaker
// leaves before each kind of mark. Neither is enough alone. Speakers pause
// as long inside a sentence ("in order for this to work | you must ...") as
// between two, and the words alone cannot tell "press one | to speak with
// sales" (a new sentence) from "press one to continue".
//
// The marks are hidden events between the words; the most likely sequence
// of them under both models is found by a Viterbi pass whose states are the
// language model's histories (a beam keeps it small).
//
//   NgramMarkModel model = ...;
//   std::vector<MarkSlot> slots = {{"sorry", 20}, {"but", 0}, ...};
//   decideSentenceMarks(slots, model);  // {kComma, kNone, ..., kStop}

#include <span>
#include <string_view>
#include <vector>

namespace vorn {

// The event after a word. kStop ends a sentence; whether it is written "."
// or "?" is the formatter's choice, from how the sentence opens.
enum class SentenceMark { kNone, kComma, kStop };

// An n-gram model over lower-case English words and the marks ".", ",",
// "?" as tokens of their own, each paragraph of its training text between
// "<s>" and "</s>" (models/punctuation/ makes the one the tool ships).
class MarkLanguageModel {
 public:
  virtual ~MarkLanguageModel() = default;

  // How many tokens an n-gram holds (4 for a 4-gram model), at least 1.
  virtual int order() const = 0;

  // log10 P(token | history): `history` holds the tokens before `token`,
  // oldest first; only its last order() - 1 count. A word the model does
  // not know is scored as its unknown word. Not const: an implementation
  // may cache what it looked up.
  virtual double logProbability(std::span<const std::string_view> history,
                                std::string_view token) = 0;
};

// One word of an utterance and what follows it.
struct MarkSlot {
  std::string_view word;  // lower case, as the engine writes it
  // Quiet 10 ms frames between this word and the next (ignored for the last
  // word).
  int pauseFrames = 0;
  // False when no mark may follow the word whatever the models say: words
  // that need what follows them ("the", "of", "mr").
  bool markable = true;
};

struct MarkDecodingOptions {
  // How much each model counts, per unit of its log10 probability, and the
  // price of each mark written (in the same units). Chosen on the tuning
  // part of the development set (bench/mark_settings.sh): only their ratios
  // matter, and the written form's cost is flat for language model weights
  // of 0.4-0.5 and penalties of 1.0-1.1 per unit of pause weight; 0.5 and
  // 1.0 cost the fewest errors there (0.9 points over plain words on the
  // prompts alone, 7.0 on the joined ones). A higher penalty drops marks
  // the speaker made; a lower one writes marks where none belong.
  double languageModelWeight = 0.5;
  double pauseWeight = 1.0;
  double markPenalty = 1.0;
  // Histories kept after each word. Wider changed no mark on the
  // development set.
  int beam = 16;
};

// The mark after each word of one utterance: kStop after the last word
// always (the utterance splitter cuts only at pauses longer than any inside
// a sentence), and after the others whatever makes the words, the marks
// and the pauses most likely together. Never a mark after a slot that is
// not markable. Empty for no slots.
std::vector<SentenceMark> decideSentenceMarks(std::span<const MarkSlot> slots,
                                              MarkLanguageModel& model,
                                              const MarkDecodingOptions& options = {});

}  // namespace vorn

#endif  // VORN_PLATFORM_ENGINES_POCKETSPHINX_SENTENCE_MARKS_H_
