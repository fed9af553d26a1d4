#include "platform/engines/pocketsphinx/sentence_marks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

namespace vorn {
namespace {

constexpr std::string_view kSentenceStart = "<s>";
constexpr std::string_view kSentenceEnd = "</s>";
constexpr std::string_view kFullStop = ".";
constexpr std::string_view kQuestionMark = "?";
constexpr std::string_view kComma = ",";

// The pause model: how often each event followed a pause of each length
// between two of the engine's words, counted on the tuning part of the
// natural recordings of the development set (bench/written_benchmark.sh:
// the phone prompts each taken alone, and the LibriVox reader), each of the
// tool's words matched to the reference's by edit distance. Few pauses
// under 50 ms mark anything; most of 150 ms or more end a sentence, but not
// all, and a pause in between is as likely a comma as a stop as nothing:
// there the language model decides. Buckets are this coarse because marks
// are few (49 in all); finer ones fitted noise.
struct PauseBucket {
  int belowFrames;
  int none;
  int commas;
  int stops;
};
constexpr std::array<PauseBucket, 3> kPauseCounts{{
    {5, 743, 10, 6},
    {15, 21, 6, 6},
    {std::numeric_limits<int>::max(), 13, 4, 17},
}};

// log10 P(event | pause) - log10 P(event), for each bucket: how much the
// pause says for each event beyond how common the event is, so that it adds
// to the language model's probability of the event as the likelihood of an
// observation does in a hidden Markov model. Counts get half a count more
// each, so that no event is ever impossible.
struct PauseEvidence {
  double none;
  double comma;
  double stop;
};

PauseEvidence pauseEvidence(int pauseFrames) {
  double none = 0, commas = 0, stops = 0;
  for (const PauseBucket& bucket : kPauseCounts) {
    none += bucket.none;
    commas += bucket.commas;
    stops += bucket.stops;
  }
  const double all = none + commas + stops;
  const PauseBucket& bucket = *std::find_if(kPauseCounts.begin(), kPauseCounts.end(),
                                            [&](const PauseBucket& b) { return pauseFrames < b.belowFrames; });
  const double inBucket = bucket.none + bucket.commas + bucket.stops + 1.5;
  const auto evidence = [&](int count, double total) {
    return std::log10((count + 0.5) / inBucket) - std::log10(total / all);
  };
  return {evidence(bucket.none, none), evidence(bucket.commas, commas),
          evidence(bucket.stops, stops)};
}

// log10(10^a + 10^b), without overflow.
double logSum(double a, double b) {
  const double high = std::max(a, b);
  return high + std::log10(1 + std::pow(10.0, std::min(a, b) - high));
}

// A path through the events so far, one node per word, shared by the
// hypotheses that continue it.
struct PathNode {
  int previous;  // -1 at the first word
  SentenceMark mark;
};

struct Hypothesis {
  double score = 0;
  // The last order() - 1 tokens, oldest first: the language model's state.
  std::vector<std::string_view> history;
  int node = -1;
};

void pushToken(std::vector<std::string_view>& history, std::string_view token, int keep) {
  history.push_back(token);
  if (static_cast<int>(history.size()) > keep) history.erase(history.begin());
}

}  // namespace

std::vector<SentenceMark> decideSentenceMarks(std::span<const MarkSlot> slots,
                                              MarkLanguageModel& model,
                                              const MarkDecodingOptions& options) {
  if (slots.empty()) return {};
  const int keep = std::max(model.order() - 1, 1);
  const double lmWeight = options.languageModelWeight;
  std::vector<PathNode> nodes;
  std::vector<Hypothesis> hypotheses(1);
  hypotheses[0].history = {kSentenceStart};

  // A sentence ends in "." or "?": the event is either, and the text goes
  // on from the likelier.
  const auto stopAfter = [&](const Hypothesis& withWord) {
    const double fullStop = model.logProbability(withWord.history, kFullStop);
    const double question = model.logProbability(withWord.history, kQuestionMark);
    Hypothesis stopped = withWord;
    stopped.score += lmWeight * logSum(fullStop, question);
    pushToken(stopped.history, fullStop >= question ? kFullStop : kQuestionMark, keep);
    return stopped;
  };

  std::vector<Hypothesis> next;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const MarkSlot& slot = slots[i];
    const bool last = i + 1 == slots.size();
    const PauseEvidence pause = pauseEvidence(slot.pauseFrames);
    next.clear();
    const auto offer = [&](Hypothesis candidate, SentenceMark mark, int previousNode) {
      // Two paths with the same history score the rest alike: keep the better.
      const auto same = std::find_if(next.begin(), next.end(), [&](const Hypothesis& h) {
        return h.history == candidate.history;
      });
      if (same != next.end() && same->score >= candidate.score) return;
      nodes.push_back({previousNode, mark});
      candidate.node = static_cast<int>(nodes.size()) - 1;
      if (same != next.end()) {
        *same = std::move(candidate);
      } else {
        next.push_back(std::move(candidate));
      }
    };
    for (const Hypothesis& hypothesis : hypotheses) {
      Hypothesis withWord = hypothesis;
      withWord.score += lmWeight * model.logProbability(withWord.history, slot.word);
      pushToken(withWord.history, slot.word, keep);

      if (last) {
        Hypothesis stopped = stopAfter(withWord);
        stopped.score += lmWeight * model.logProbability(stopped.history, kSentenceEnd);
        offer(std::move(stopped), SentenceMark::kStop, hypothesis.node);
        continue;
      }
      if (slot.markable) {
        Hypothesis stopped = stopAfter(withWord);
        stopped.score += options.pauseWeight * pause.stop - options.markPenalty;
        offer(std::move(stopped), SentenceMark::kStop, hypothesis.node);

        Hypothesis comma = withWord;
        comma.score += lmWeight * model.logProbability(comma.history, kComma) +
                       options.pauseWeight * pause.comma - options.markPenalty;
        pushToken(comma.history, kComma, keep);
        offer(std::move(comma), SentenceMark::kComma, hypothesis.node);
      }
      withWord.score += options.pauseWeight * pause.none;
      offer(std::move(withWord), SentenceMark::kNone, hypothesis.node);
    }
    std::sort(next.begin(), next.end(),
              [](const Hypothesis& a, const Hypothesis& b) { return a.score > b.score; });
    if (static_cast<int>(next.size()) > options.beam) next.resize(std::max(options.beam, 1));
    hypotheses.swap(next);
  }

  std::vector<SentenceMark> marks(slots.size());
  int node = hypotheses.front().node;
  for (std::size_t i = slots.size(); i-- > 0;) {
    marks[i] = nodes[node].mark;
    node = nodes[node].previous;
  }
  return marks;
}

}  // namespace vorn
