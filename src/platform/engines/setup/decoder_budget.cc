/*
 * Turns memory figures into a decoder count, the smaller of what resident memory and the
 * address-space limit hold, kept between 1 and the wanted number.
 */
#include "platform/engines/setup/decoder_budget.h"

#include <algorithm>

namespace vorn {
namespace {

// How many `each` fit in `room` after `reserve`.
std::uint64_t howMany(std::uint64_t room, std::uint64_t reserve, std::uint64_t each) {
  // A cost of zero sets no limit, and must not reach the division.
  if (each == 0) return UINT64_MAX;
  return room > reserve ? (room - reserve) / each : 0;
}

}  // namespace

int decodersThatFit(int wanted, const DecoderCost& cost, const MemoryRoom& room,
                    std::uint64_t residentCeiling, std::uint64_t reserveBytes) {
  std::uint64_t residentLimit = residentCeiling;
  if (room.availableBytes) {
    residentLimit = std::min(residentLimit, room.residentBytes + *room.availableBytes);
  }
  // With a limit of 400 MiB, 40 resident, 16 reserved and 50 per decoder, (360 - 16) / 50 gives 6.
  const std::uint64_t residentRoom =
      residentLimit > room.residentBytes ? residentLimit - room.residentBytes : 0;
  std::uint64_t fit = howMany(residentRoom, reserveBytes, cost.residentBytes);
  if (room.addressLimit) {
    const std::uint64_t addressRoom =
        *room.addressLimit > room.addressBytes ? *room.addressLimit - room.addressBytes : 0;
    fit = std::min(fit, howMany(addressRoom, reserveBytes, cost.addressBytes));
  }
  // Raising `wanted` to 1 keeps clamp's bounds in order.
  const auto most = static_cast<std::uint64_t>(std::max(1, wanted));
  return static_cast<int>(std::clamp<std::uint64_t>(fit, 1, most));
}

}  // namespace vorn
