#include "platform/engines/whisper/segment_times.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

const WhisperToken kMarker{"", 0, 0, true};

DecodedToken text(std::string piece, std::int64_t alignedEnd) {
  return {std::move(piece), false, 0, 0, alignedEnd};
}

DecodedToken timestamp(std::int64_t at) { return {"", true, at, at, -1}; }

struct AlignedCase {
  std::string name;
  std::vector<DecodedSegment> segments;
  std::vector<WhisperToken> tokens;
};

class AlignedTokensTest : public ::testing::TestWithParam<AlignedCase> {};

TEST_P(AlignedTokensTest, TimesTokensWithinTheirSegments) {
  EXPECT_EQ(alignedTokens(GetParam().segments), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AlignedTokensTest,
    ::testing::Values(
        // The alignment ended "two" at 150, inside the pause; the model's
        // timestamp puts "three" at 300, where it was heard.
        AlignedCase{"AWordAfterAPauseStartsWhereItsSegmentDoes",
                    {{100, 200, {text(" one", 130), text(" two", 150)}},
                     {300, 400, {text(" three", 330), text(" four", -1)}}},
                    {kMarker, {" one", 100, 130}, {" two", 130, 200},
                     kMarker, {" three", 300, 330}, {" four", 330, 400}}},
        // Timestamps far from the words, as a weak model writes them: the
        // alignment's ends stand, never before a token's start, and no
        // word is squeezed into a segment that cannot hold it.
        AlignedCase{"TheAlignmentStandsWhereTheSegmentCannotHoldTheWords",
                    {{100, 200, {text(" a", 250), text(" b", 90), text(" c", 150)}},
                     {200, 300, {text(" d", -1), text(" e", 260)}}},
                    {kMarker, {" a", 100, 250}, {" b", 250, 250}, {" c", 250, 250},
                     kMarker, {" d", 250, 300}, {" e", 300, 300}}},
        // Punctuation after the last word is the segment's last text token.
        AlignedCase{"TimestampsKeepTheirOwnTimes",
                    {{100, 200, {timestamp(100), text(" Yes", 140), text(".", 180), timestamp(200)}}},
                    {kMarker, {"", 100, 100, true}, {" Yes", 100, 140}, {".", 140, 200},
                     {"", 200, 200, true}}},
        AlignedCase{"ASegmentEndingBeforeItStartsLeavesTheAlignedEnd",
                    {{300, 250, {text(" late", 320)}}},
                    {kMarker, {" late", 300, 320}}}),
    [](const ::testing::TestParamInfo<AlignedCase>& row) { return row.param.name; });

// For measuring the alignment alone: the path's boundaries, whatever the
// timestamps say.
TEST(AlignedTokensTest, AloneFollowTheAlignmentAcrossSegments) {
  const std::vector<DecodedSegment> segments = {{100, 200, {text(" one", 130), text(" two", 150)}},
                                                {300, 400, {text(" three", 330), text(" four", -1)}}};
  EXPECT_EQ(alignedTokens(segments, false),
            (std::vector<WhisperToken>{kMarker, {" one", 100, 130}, {" two", 130, 150}, kMarker,
                                       {" three", 150, 330}, {" four", 330, 400}}));
}

TEST(EstimatedTokensTest, KeepWhisperCppsOwnTimes) {
  const std::vector<DecodedSegment> segments = {
      {0, 100, {timestamp(0), {" hi", false, 10, 40, 90}, timestamp(100)}}};
  EXPECT_EQ(estimatedTokens(segments),
            (std::vector<WhisperToken>{kMarker, {"", 0, 0, true}, {" hi", 10, 40}, {"", 100, 100, true}}));
}

}  // namespace
}  // namespace vorn
