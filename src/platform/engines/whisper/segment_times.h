#ifndef VORN_PLATFORM_ENGINES_WHISPER_SEGMENT_TIMES_H_
#define VORN_PLATFORM_ENGINES_WHISPER_SEGMENT_TIMES_H_

// Times for whisper's tokens from what whisper.cpp reports of one decoded
// window: its segments, each bounded by the timestamp tokens the model wrote,
// and, with the alignment on, each text token's end on the alignment path.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engines/whisper/whisper_words.h"

namespace vorn {

// One token of a segment, times in 10 ms steps from the start of the audio.
struct DecodedToken {
  std::string text;  // empty for special tokens
  // A timestamp or control token (its text is not written).
  bool special = false;
  // whisper.cpp's own estimate from the timestamp tokens' probabilities.
  std::int64_t t0 = 0;
  std::int64_t t1 = 0;
  // Where the alignment path leaves this token for the next text token of
  // the window: the token's end. -1 when there is none (the window's last).
  std::int64_t alignedEnd = -1;
};

// A segment: its text between two timestamp tokens.
struct DecodedSegment {
  std::int64_t start = 0;  // the opening timestamp token's time
  std::int64_t end = 0;    // the closing one's
  std::vector<DecodedToken> tokens;
};

// The tokens timed by the alignment, within the model's own timestamps:
// - every segment's tokens follow a segment marker (WhisperToken::special
//   with no text), and special tokens keep whisper.cpp's t0 and t1;
// - a text token starts where the text token before it in its segment ends,
//   the segment's first at the segment's start: a word after a pause is
//   where the model heard it, not where the word before it stopped;
// - a text token ends at its aligned end, kept within its start and the
//   segment's end; the segment's last text token ends at the segment's end,
//   which the model's timestamp token sets more surely than the alignment.
// A segment whose end comes before its start is taken to end at its start.
// With `withinSegments` false, for measuring the alignment alone: a token
// starts where the text token before it in the window ends, the window's
// first at its first segment's start, and every token but the window's last
// ends at its aligned end.
std::vector<WhisperToken> alignedTokens(const std::vector<DecodedSegment>& segments,
                                        bool withinSegments = true);

// The tokens with whisper.cpp's own per-token estimate (t0, t1), each
// segment's after a segment marker.
std::vector<WhisperToken> estimatedTokens(const std::vector<DecodedSegment>& segments);

}  // namespace vorn

#endif  // VORN_PLATFORM_ENGINES_WHISPER_SEGMENT_TIMES_H_
