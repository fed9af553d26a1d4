#ifndef VORN_PLATFORM_ENGINES_WHISPER_WHISPER_RECOGNIZER_H_
#define VORN_PLATFORM_ENGINES_WHISPER_WHISPER_RECOGNIZER_H_

// Recognition with whisper models through whisper.cpp, on the CPU or, with
// the GPU part's build of it, on a GPU.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engines/utterance_recognizer.h"
#include "platform/engines/whisper/whisper_library.h"
#include "platform/engines/whisper/whisper_model_file.h"
#include "platform/engines/whisper/whisper_words.h"

namespace vorn {

// How a WhisperRecognizer times words and what it decodes with. The
// defaults are what the tool uses; the others stay for measuring against.
struct WhisperDecoding {
  enum class WordTimes {
    // Dynamic time warping over the cross-attention of the model's alignment
    // heads (alignment_heads.h) gives each token its end, within the
    // segments the model's timestamp tokens bound (alignedTokens). Both
    // edges of every word are then fitted to the sound (fitWordEdges). The
    // decoder's cross-attention is then computed without flash attention,
    // which does not expose the heads; everything else keeps it.
    kAlignment,
    // The same without fitting the edges to the sound.
    kAlignmentUnfitted,
    // The alignment path alone, unfitted: each token starts where the one
    // before it in the window ends, whatever the timestamp tokens say.
    kAlignmentAlone,
    // whisper.cpp's older per-token estimate from the timestamp tokens'
    // probabilities and the signal's energy.
    kTokenTimestamps,
  };
  WordTimes wordTimes = WordTimes::kAlignment;
  // Whether each call is given the text of the call before as its prompt.
  bool earlierTextAsContext = false;
  // Whether whisper.cpp's flash attention is on. With the alignment, the
  // decoder's cross-attention is computed without it either way; off, every
  // attention is (the only way unpatched whisper.cpp aligns).
  bool flashAttention = true;
  // The words the user named for the run: each window is decoded after them
  // as whisper's prompt (vocabularyPrompt), which leans its spelling
  // towards them where the audio allows.
  std::vector<std::string> vocabulary{};
};

// Where a WhisperRecognizer's model and its work live.
struct WhisperDevice {
  // The whisper.cpp to run: the linked one, or the GPU part's. Must outlive
  // the recognizer.
  const WhisperLibrary* library = &linkedWhisperLibrary();
  // Whether whisper.cpp is asked for its GPU backend (the GPU part's build
  // picks the Vulkan device); otherwise it runs on the CPU.
  bool gpu = false;
};

class WhisperRecognizer : public UtteranceRecognizer {
 public:
  // Loads `model` (already inspected) to transcribe `language`, a code
  // whisper knows ("en", "fr", "zh"), using `threads` threads. Throws
  // vorn::Error naming the model file when whisper.cpp cannot load it.
  // Silences the library's logging for the whole process.
  WhisperRecognizer(const WhisperModelInfo& model, std::string language, int threads,
                    WhisperDecoding decoding = {}, WhisperDevice device = {});
  ~WhisperRecognizer() override;

  WhisperRecognizer(const WhisperRecognizer&) = delete;
  WhisperRecognizer& operator=(const WhisperRecognizer&) = delete;

  // Transcribes `samples` in the given language with the decoding settings
  // whisper.cpp's own command line uses by default: beam search of 5, and
  // temperature fallback with its entropy, log-probability and no-speech
  // thresholds (they keep repetition loops and made-up text out). Words as
  // joinWhisperTokens makes them, timed as the WhisperDecoding says. By
  // default each call decodes its samples alone: no text decoded before is
  // given as context, so a window's words depend on its own audio and a
  // misheard window does not lead the next astray.
  // Throws vorn::Error when decoding fails.
  std::vector<RecognizedWord> recognize(std::span<const float> samples) override;

 private:
  struct FreeContext {
    const WhisperLibrary* library;
    void operator()(whisper_context* context) const noexcept { library->free(context); }
  };
  struct FreeState {
    const WhisperLibrary* library;
    void operator()(whisper_state* state) const noexcept { library->freeState(state); }
  };

  // The model's tokens for `text`; none when whisper.cpp cannot make them.
  std::vector<whisper_token> tokensOf(const std::string& text) const;

  const WhisperLibrary& library_;

  std::unique_ptr<whisper_context, FreeContext> context_;
  // The decoding state, made at the first call and used by every call
  // after it: its caches and buffers are allocated once for the run.
  // Nothing of one call's decoding reaches the next (our whisper.cpp seeds
  // every decoder afresh, and without WhisperDecoding::earlierTextAsContext
  // the earlier text is dropped), so each window gets the words a fresh
  // state would give it.
  std::unique_ptr<whisper_state, FreeState> state_;
  std::string language_;
  int threads_;
  WhisperDecoding decoding_;
  std::vector<whisper_token> promptTokens_;  // the vocabulary's; empty without one
};

}  // namespace vorn

#endif  // VORN_PLATFORM_ENGINES_WHISPER_WHISPER_RECOGNIZER_H_
