/*
 * Binds the table of whisper.cpp functions to the copy linked with this code. Model loading, state
 * creation, decoding and tokenizing go through noexcept wrappers that turn an exception into null
 * or -1; the other whisper.cpp functions are entered directly.
 */
#include "platform/engines/whisper/whisper_library.h"

#include <exception>
#include <mutex>

namespace vorn {
namespace {

// An empty function is passed rather than null, since null would bring back the default logging to
// stderr.
void ignoreLog(ggml_log_level /*level*/, const char* /*text*/, void* /*user*/) {}

void silenceLogging() {
  // Both log settings are process-wide for this copy of the libraries; a thread that arrives
  // during the first call waits until both are set.
  static std::once_flag once;
  std::call_once(once, [] {
    whisper_log_set(ignoreLog, nullptr);
    ggml_log_set(ignoreLog, nullptr);
  });
}

// Loads the weights alone; initState makes the decoding state from the context afterwards, and
// each has its own free function.
whisper_context* initFromFileNoState(const char* path, whisper_context_params params) noexcept {
  try {
    return whisper_init_from_file_with_params_no_state(path, params);
  } catch (...) {
    // The loader reports most failures by returning null, some by throwing
    // (ggml's backends throw when a device refuses a buffer).
    return nullptr;
  }
}

whisper_state* initState(whisper_context* context) noexcept {
  try {
    return whisper_init_state(context);
  } catch (...) {
    return nullptr;
  }
}

int fullWithState(whisper_context* context, whisper_state* state, whisper_full_params params,
                  const float* samples, int count) noexcept {
  try {
    return whisper_full_with_state(context, state, params, samples, count);
  } catch (...) {
    return -1;
  }
}

int tokenize(whisper_context* context, const char* text, whisper_token* tokens,
             int capacity) noexcept {
  try {
    return whisper_tokenize(context, text, tokens, capacity);
  } catch (...) {
    return -1;
  }
}

}  // namespace

const WhisperLibrary& linkedWhisperLibrary() {
  // Built on the first call and shared by all later ones. The initializers must keep the order in
  // which the struct declares its fields.
  static const WhisperLibrary library{
      .silenceLogging = silenceLogging,
      .contextDefaultParams = whisper_context_default_params,
      .initFromFileNoState = initFromFileNoState,
      .free = whisper_free,
      .initState = initState,
      .freeState = whisper_free_state,
      .fullDefaultParams = whisper_full_default_params,
      .fullWithState = fullWithState,
      .fullSegmentCount = whisper_full_n_segments_from_state,
      .fullSegmentStart = whisper_full_get_segment_t0_from_state,
      .fullSegmentEnd = whisper_full_get_segment_t1_from_state,
      .fullTokenCount = whisper_full_n_tokens_from_state,
      .fullTokenData = whisper_full_get_token_data_from_state,
      .tokenEot = whisper_token_eot,
      .tokenText = whisper_token_to_str,
      .tokenize = tokenize,
  };
  return library;
}

}  // namespace vorn
