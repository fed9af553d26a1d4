/*
 * Checks measureMemoryRoom on the running test process by bounds alone, since the exact figures
 * change from run to run.
 */
#include "platform/system/memory_room.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

constexpr std::uint64_t kMb = 1ull << 20;

TEST(MeasureMemoryRoomTest, ReadsThisProcess) {
  const MemoryRoom room = measureMemoryRoom();
  EXPECT_GT(room.residentBytes, 1 * kMb);
  EXPECT_GT(room.addressBytes, room.residentBytes);
  ASSERT_TRUE(room.availableBytes.has_value());
}

}  // namespace
}  // namespace vorn
