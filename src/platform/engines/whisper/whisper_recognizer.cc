#include "platform/engines/whisper/whisper_recognizer.h"

#include <algorithm>
#include <string_view>

#include "platform/engines/signal/word_edges.h"
#include "platform/engines/whisper/alignment_heads.h"
#include "platform/engines/whisper/segment_times.h"
#include "platform/engines/whisper/vocabulary_prompt.h"
#include "platform/error.h"
#include "text/utf8.h"
#include "platform/system/path_text.h"

namespace vorn {

WhisperRecognizer::WhisperRecognizer(const WhisperModelInfo& model, std::string language,
                                     int threads, WhisperDecoding decoding, WhisperDevice device)
    : library_(*device.library),
      context_(nullptr, FreeContext{device.library}),
      state_(nullptr, FreeState{device.library}),
      language_(std::move(language)),
      threads_(std::max(1, threads)),
      decoding_(decoding) {
  library_.silenceLogging();
  whisper_context_params params = library_.contextDefaultParams();
  params.use_gpu = device.gpu;
  params.gpu_device = 0;
  // On by default, as whisper.cpp's command line has it. Our build of
  // whisper.cpp keeps it with the alignment too (patches/whisper.cpp/): only
  // the decoder's cross-attention, which the alignment reads, is then
  // computed in full.
  params.flash_attn = decoding_.flashAttention;
  if (decoding_.wordTimes != WhisperDecoding::WordTimes::kTokenTimestamps) {
    params.dtw_token_timestamps = true;
    const AlignmentHeads heads = alignmentHeadsFor(model);
    params.dtw_aheads_preset = heads.preset;
    params.dtw_n_top = heads.topLayers;
  }
  context_.reset(library_.initFromFileNoState(pathText(model.path).c_str(), params));
  if (!context_) {
    throw Error("the whisper model " + printableInLine(pathText(model.path)) +
                " could not be loaded");
  }
  if (!decoding_.vocabulary.empty()) {
    const WhisperTokenizer tokenize = [this](const std::string& text) {
      return tokensOf(text);
    };
    promptTokens_ = tokenize(vocabularyPromptText(
        decoding_.vocabulary, whisperPromptRoom(model.textContext), tokenize));
  }
}

std::vector<whisper_token> WhisperRecognizer::tokensOf(const std::string& text) const {
  std::vector<whisper_token> tokens(text.size() + 1);
  const int count = library_.tokenize(context_.get(), text.c_str(), tokens.data(),
                                      static_cast<int>(tokens.size()));
  // A token covers at least one byte, so the room above always suffices.
  tokens.resize(static_cast<std::size_t>(std::max(0, count)));
  return tokens;
}

WhisperRecognizer::~WhisperRecognizer() = default;

std::vector<RecognizedWord> WhisperRecognizer::recognize(std::span<const float> samples) {
  if (samples.empty()) return {};
  whisper_full_params params = library_.fullDefaultParams(WHISPER_SAMPLING_BEAM_SEARCH);
  params.n_threads = threads_;
  params.language = language_.c_str();
  params.detect_language = false;
  params.translate = false;
  params.print_progress = false;
  params.print_realtime = false;
  params.print_timestamps = false;
  params.print_special = false;
  params.token_timestamps = decoding_.wordTimes == WhisperDecoding::WordTimes::kTokenTimestamps;
  params.no_context = !decoding_.earlierTextAsContext;
  if (!promptTokens_.empty()) {
    params.prompt_tokens = promptTokens_.data();
    params.prompt_n_tokens = static_cast<int>(promptTokens_.size());
    // Before every stretch of the window, not only the first.
    params.carry_initial_prompt = true;
  }
  // whisper.cpp's command-line defaults, spelled out so that a change of
  // the library's own defaults cannot change our transcripts unnoticed.
  params.beam_search.beam_size = 5;
  params.greedy.best_of = 5;
  params.temperature = 0.0f;
  params.temperature_inc = 0.2f;
  params.entropy_thold = 2.4f;
  params.logprob_thold = -1.0f;
  params.no_speech_thold = 0.6f;

  whisper_context* context = context_.get();
  if (!state_) state_.reset(library_.initState(context));
  whisper_state* state = state_.get();
  const int status = state ? library_.fullWithState(context, state, params, samples.data(),
                                                    static_cast<int>(samples.size()))
                           : -1;
  if (status != 0) {
    // The next call starts on a fresh state. whisper.cpp frees the state
    // itself when it cannot make the decoders' cache (-7).
    if (status == -7) static_cast<void>(state_.release());
    state_.reset();
    throw Error("the whisper engine failed to decode the audio");
  }

  const whisper_token firstSpecial = library_.tokenEot(context);
  std::vector<DecodedSegment> segments(
      static_cast<std::size_t>(library_.fullSegmentCount(state)));
  for (int s = 0; s < static_cast<int>(segments.size()); ++s) {
    DecodedSegment& segment = segments[static_cast<std::size_t>(s)];
    segment.start = library_.fullSegmentStart(state, s);
    segment.end = library_.fullSegmentEnd(state, s);
    const int count = library_.fullTokenCount(state, s);
    for (int t = 0; t < count; ++t) {
      const whisper_token_data data = library_.fullTokenData(state, s, t);
      // Timestamps, the end of text, language and task markers: not words.
      const bool special = data.id >= firstSpecial;
      segment.tokens.push_back({special ? "" : library_.tokenText(context, data.id), special,
                                data.t0, data.t1, special ? -1 : data.t_dtw});
    }
  }
  const std::vector<WhisperToken> tokens =
      decoding_.wordTimes == WhisperDecoding::WordTimes::kTokenTimestamps
          ? estimatedTokens(segments)
          : alignedTokens(segments,
                          decoding_.wordTimes != WhisperDecoding::WordTimes::kAlignmentAlone);
  const int lastFrame =
      static_cast<int>((samples.size() - 1) / AudioFile::kFrameSamples);
  std::vector<RecognizedWord> words = joinWhisperTokens(tokens, lastFrame);
  if (decoding_.wordTimes == WhisperDecoding::WordTimes::kAlignment) {
    words = fitWordEdges(std::move(words), samples);
  }
  return words;
}

}  // namespace vorn
