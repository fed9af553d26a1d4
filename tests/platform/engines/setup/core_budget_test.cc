#include "platform/engines/setup/core_budget.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"

namespace vorn {
namespace {

struct CoresCase {
  const char* value;  // null: the variable is unset
  int usable;
  int expected;
};

class CoresForRunTest : public ::testing::TestWithParam<CoresCase> {};

TEST_P(CoresForRunTest, TakesTheShareWithinTheUsableCores) {
  const CoresCase& c = GetParam();
  EXPECT_EQ(coresForRun(c.value, c.usable), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, CoresForRunTest,
    ::testing::Values(CoresCase{nullptr, 8, 8},  // unset: every usable core
                      CoresCase{"", 8, 8},       // empty, as `VORN_CORES= tool` leaves it
                      CoresCase{"2", 8, 2}, CoresCase{"1", 1, 1}, CoresCase{"8", 8, 8},
                      CoresCase{"02", 8, 2},
                      CoresCase{"16", 4, 4},  // more than the process may use
                      // far more than any machine has, without overflowing
                      CoresCase{"99999999999999999999999999", 4, 4}));

TEST(CoresForRunTest, RejectsAnythingButAWholeNumberAboveZeroNamingTheVariableAndValue) {
  for (const char* value : {"0", "000", "-2", "+2", "2.5", " 2", "2 ", "two", "2x", "0x10"}) {
    try {
      coresForRun(value, 8);
      ADD_FAILURE() << "accepted \"" << value << "\"";
    } catch (const Error& error) {
      const std::string text = error.localizedDescription();
      EXPECT_NE(text.find("VORN_CORES"), std::string::npos) << text;
      EXPECT_NE(text.find(std::string("\"") + value + "\""), std::string::npos) << text;
    }
  }
}

TEST(CoresForRunTest, ShowsAnUnprintableValueOnOneLine) {
  try {
    coresForRun("2\n3", 8);
    FAIL() << "accepted a value with a newline";
  } catch (const Error& error) {
    EXPECT_EQ(error.localizedDescription().find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace vorn
