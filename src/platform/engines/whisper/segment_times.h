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

// The tokens timed by the alignment, bounded by the model's own timestamps
// where the two agree:
// - every segment's tokens follow a segment marker (WhisperToken::special
//   with no text), and special tokens keep whisper.cpp's t0 and t1;
// - a text token starts where the text token before it ends, and a
//   segment's first no earlier than the segment's start: a word after a
//   pause is where the model heard it, not where the word before it
//   stopped;
// - a text token ends at its aligned end (never before its start, and at
//   the segment's end when it has none), but the segment's last text token
//   at the segment's end when that is after its start: the model's
//   timestamp token sets it more surely than the alignment. A weak model's
//   timestamps can be far from its words; the alignment's ends then stand,
//   and no word is squeezed into a segment that does not hold it.
// With `withinSegments` false, for measuring the alignment alone, the
// segments' times are not used but for the window's first token's start.
std::vector<WhisperToken> alignedTokens(const std::vector<DecodedSegment>& segments,
                                        bool withinSegments = true);

// The tokens with whisper.cpp's own per-token estimate (t0, t1), each
// segment's after a segment marker.
std::vector<WhisperToken> estimatedTokens(const std::vector<DecodedSegment>& segments);

}  // namespace vorn

#endif  // VORN_PLATFORM_ENGINES_WHISPER_SEGMENT_TIMES_H_
