/*
 * Checks what installExitGuard does to exits and to standard error. An exit on another thread ends
 * the process with status 1 and one error line, while an exit on the main thread keeps its own
 * status. Each EXPECT_EXIT runs its block in a child process, so neither the guard nor the exit
 * touches the test program itself.
 */
#include "platform/system/exit_guard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/system/exit_guard_lines.h"

namespace vorn {
namespace {

using ::testing::ExitedWithCode;

// True where the guard leaves standard error in place; the tests in which a library writes there
// then loosen or skip their check.
constexpr bool kSanitized = kExitGuardKeepsStandardError;

// What a library does when it gives up on a thread of its own: a line of its
// own on standard error, then exit.
void libraryGivesUp(int status) {
  // std::exit ends the whole process from inside the thread; join() keeps the caller from going on
  // meanwhile.
  std::thread([status] {
    std::fputs("calloc(240007,32) failed from hash_table.c(165)\n", stderr);
    std::exit(status);
  }).join();
}

struct GuardCase {
  const char* name;
  int status;
  // Used as a regular expression, with the newline added by the test. The dot in talk.wav matches
  // itself, but a parenthesis in a new row would need escaping.
  const char* line;
};

class ExitGuardTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(ExitGuardTest, ExitOnAnotherThreadBecomesOneErrorLineAndStatusOne) {
  const GuardCase& c = GetParam();
  const std::string expected = kSanitized ? ".*" : std::string("^") + c.line + "\n$";
  EXPECT_EXIT(
      {
        installExitGuard("talk.wav");
        libraryGivesUp(c.status);
      },
      ExitedWithCode(1), ::testing::MatchesRegex(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, ExitGuardTest,
    ::testing::Values(
        // The engine's allocator: exit(-1).
        GuardCase{"AllocatorFailure", -1, "Error: memory ran out while transcribing talk.wav"},
        // The engine's fatal-error macro: exit(1), with logging off.
        GuardCase{"FatalError", 1, "Error: the speech engine stopped while transcribing talk.wav"},
        GuardCase{"Success", 0, "Error: the speech engine stopped while transcribing talk.wav"}),
    [](const ::testing::TestParamInfo<GuardCase>& param) { return std::string(param.param.name); });

TEST(ExitGuardMainThreadTest, OwnExitsAreUnchangedAndWriteWhereStandardErrorWent) {
  // The program's own line goes through the stream the guard returns, since what is written to
  // stderr may be discarded.
  EXPECT_EXIT(
      {
        std::FILE* errors = installExitGuard("talk.wav");
        std::fputs("Error: our own line\n", errors);
        std::exit(1);
      },
      ExitedWithCode(1), ::testing::MatchesRegex("^Error: our own line\n$"));
  EXPECT_EXIT(
      {
        installExitGuard("talk.wav");
        std::exit(0);
      },
      ExitedWithCode(0), ::testing::MatchesRegex("^$"));
}

TEST(ExitGuardMainThreadTest, LibraryLinesOnStandardErrorGoNowhere) {
  if (kSanitized) GTEST_SKIP() << "sanitizer builds keep standard error for their reports";
  EXPECT_EXIT(
      {
        installExitGuard("talk.wav");
        std::fputs("INFO: a library talking\n", stderr);
        std::exit(0);
      },
      ExitedWithCode(0), ::testing::MatchesRegex("^$"));
}

}  // namespace
}  // namespace vorn
