#ifndef VORN_PLATFORM_ENGINES_WHISPER_WHISPER_LIBRARY_H_
#define VORN_PLATFORM_ENGINES_WHISPER_WHISPER_LIBRARY_H_

// whisper.cpp's functions that the recognizer calls, as a table. The tool
// carries two builds of whisper.cpp: the one linked into it, on the CPU,
// and one with ggml's Vulkan backend inside the GPU part, a library loaded
// only when it is used (gpu/whisper_gpu.h). Each build fills this table
// from its own functions, so the recognizer runs the same code on either.
//
// Only C types cross: the GPU part has its own copy of the C++ runtime, so
// the calls that can fail inside whisper.cpp or its drivers catch every
// exception on their own side and report failure as whisper.cpp's C
// interface does, by a null pointer or a non-zero status.

#include <whisper.h>

namespace vorn {

struct WhisperLibrary {
  // Points whisper.cpp's and ggml's logging at nothing. Idempotent,
  // thread-safe.
  void (*silenceLogging)();
  whisper_context_params (*contextDefaultParams)();
  // Null when the model cannot be loaded, however whisper.cpp fails.
  whisper_context* (*initFromFileNoState)(const char* path, whisper_context_params params);
  void (*free)(whisper_context* context);
  // Null when the state cannot be made (its buffers allocated).
  whisper_state* (*initState)(whisper_context* context);
  void (*freeState)(whisper_state* state);
  whisper_full_params (*fullDefaultParams)(whisper_sampling_strategy strategy);
  // 0 on success; any failure, thrown or returned, is -1 or whisper.cpp's
  // own non-zero status.
  int (*fullWithState)(whisper_context* context, whisper_state* state, whisper_full_params params,
                       const float* samples, int count);
  int (*fullSegmentCount)(whisper_state* state);
  int64_t (*fullSegmentStart)(whisper_state* state, int segment);
  int64_t (*fullSegmentEnd)(whisper_state* state, int segment);
  int (*fullTokenCount)(whisper_state* state, int segment);
  whisper_token_data (*fullTokenData)(whisper_state* state, int segment, int token);
  whisper_token (*tokenEot)(whisper_context* context);
  const char* (*tokenText)(whisper_context* context, whisper_token token);
  // The model's tokens for `text`: how many, written into `tokens` when
  // they fit in `capacity`, else minus how many there are; -1 on failure.
  int (*tokenize)(whisper_context* context, const char* text, whisper_token* tokens,
                  int capacity);
};

// The table of the whisper.cpp this code is linked with.
const WhisperLibrary& linkedWhisperLibrary();

}  // namespace vorn

#endif  // VORN_PLATFORM_ENGINES_WHISPER_WHISPER_LIBRARY_H_
