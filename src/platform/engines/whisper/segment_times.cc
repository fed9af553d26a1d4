/*
 * Flattens decoded segments into one list of timed tokens, either by the alignment's ends or by
 * whisper.cpp's own estimate. Aligned text tokens take their times from a single boundary carried
 * from token to token and across segments, so they never overlap or run backwards. Neither
 * function drops a token.
 */
#include "platform/engines/whisper/segment_times.h"

#include <algorithm>

namespace vorn {

std::vector<WhisperToken> alignedTokens(const std::vector<DecodedSegment>& segments,
                                        bool withinSegments) {
  std::vector<WhisperToken> tokens;
  std::int64_t boundary = segments.empty() ? 0 : segments.front().start;
  for (const DecodedSegment& segment : segments) {
    tokens.push_back({"", 0, 0, true});  // a segment's first piece starts a word
    const std::int64_t segmentEnd = std::max(segment.start, segment.end);
    std::size_t lastText = segment.tokens.size();
    for (std::size_t t = 0; t < segment.tokens.size(); ++t) {
      if (!segment.tokens[t].special) lastText = t;
    }
    if (withinSegments) boundary = std::max(boundary, segment.start);
    for (std::size_t t = 0; t < segment.tokens.size(); ++t) {
      const DecodedToken& token = segment.tokens[t];
      if (token.special) {
        tokens.push_back({"", token.t0, token.t1, true});
        continue;
      }
      const std::int64_t aligned = token.alignedEnd >= 0 ? token.alignedEnd : segmentEnd;
      // With the boundary at 120, an aligned end of 150 and a segment end of 140, the last text
      // token ends at 140. Had the boundary already reached 145, the test would fail and it would
      // end at 150.
      const bool closesSegment = withinSegments && t == lastText && segmentEnd > boundary;
      const std::int64_t end = closesSegment ? segmentEnd : std::max(boundary, aligned);
      tokens.push_back({token.text, boundary, end});
      boundary = end;
    }
  }
  return tokens;
}

std::vector<WhisperToken> estimatedTokens(const std::vector<DecodedSegment>& segments) {
  std::vector<WhisperToken> tokens;
  for (const DecodedSegment& segment : segments) {
    tokens.push_back({"", 0, 0, true});
    for (const DecodedToken& token : segment.tokens) {
      tokens.push_back({token.text, token.t0, token.t1, token.special});
    }
  }
  return tokens;
}

}  // namespace vorn
